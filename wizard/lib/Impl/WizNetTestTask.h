#pragma once
// The DNS test: resolves one host name and writes its IPv4 and IPv6 addresses
// (or the failure) into the network-test file and the summary. It ends by
// calling the listener's handleFinished itself, on the "Wizard" thread. A lookup
// that gives no answer within the test's 10000 ms is cancelled and the test
// fails with eTimeout (2024).

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JIpAddresses.h"
#include "wizard/lib/Impl/WizTask.h"

namespace sockets::jscheduler {
class IDnsQueryListener;
class ISchedulerTask;
class JDnsResolver;
} // namespace sockets::jscheduler

class WizNetTestTask final : public WizTask
{
public:
    static constexpr uint32 kTimeoutMs = 10000;
    static constexpr int32 kMaxResultLength = 512;

    WizNetTestTask(std::shared_ptr<IWizTaskHost> host, const QvString& hostName);

    // Starts the lookup (on the scheduler thread).
    QvResult execute(sockets::jscheduler::IScheduler& scheduler) override;

    void resolved(const sockets::jscheduler::Ipv4List& ipv4, const sockets::jscheduler::Ipv6List& ipv6);
    void resolveFailed(const QvResult& result);
    void timedOut();

protected:
    void onCancel() override;

private:
    // Drops the lookup and the timer; false when the test had ended already.
    bool _end();
    void _finishDirectly(const QvResult& result);

    const QvString _hostName;
    std::shared_ptr<sockets::jscheduler::JDnsResolver> _resolver;
    std::shared_ptr<sockets::jscheduler::IDnsQueryListener> _resolverListener;
    std::shared_ptr<sockets::jscheduler::ISchedulerTask> _timer;
    bool _ended = false;
};
