#pragma once
// The "WPAD script" sniffer: asks the configuration's WPAD executor for the
// proxy auto-configuration URL (found through DHCP and DNS) and reports it to
// the script collector with score 90 and the WPAD source bit. It waits at most
// 30 seconds, and never past the discovery budget. Runs on the scheduler thread.

#include "sockets/JInet/Interface/IWpadListener.h"
#include "sockets/JInet/Sniff/JScriptProxySniffer.h"

namespace sockets::jinet {

class JWpadExecutor;

class JScriptSnifferWpad final : public JScriptProxySniffer, public IWpadListener
{
public:
    static constexpr uint32 kMaxWaitMs = 30000;
    static constexpr uint32 kScriptScore = 90;

    // The executor outlives the sniffer (the configuration holds both).
    explicit JScriptSnifferWpad(JWpadExecutor& executor);
    ~JScriptSnifferWpad() override;

    // How long the request waits with that much budget left: at most 30 s.
    static uint32 requestTimeoutMs(int32 remainingMs);

    void start(jscheduler::IScheduler& scheduler) override;
    // Withdraws the request: nothing more is reported.
    void cancel() override;

    void onWpadUrl(const QvString& url) override;
    void onWpadFailed(const QvResult& result) override;
    void onWpadTimeout() override;

private:
    void _end();

    JWpadExecutor& _executor;
    bool _waiting = false;
};

} // namespace sockets::jinet
