#pragma once
// A proxy sniffer: a parallel task that looks in one place for proxy settings and
// reports what it finds. Direct sniffers and the registry sniffer report proxies
// to the proxy resolver (their direct listener), script sniffers report script
// URLs to the script collector (their script listener); each kind overrides the
// setter it uses.
//
// The whole work runs inside start, on the scheduler thread (handleSniff), and
// the task always finishes: failures are only logged. cancel has nothing to stop.

#include <memory>

#include "sockets/JInet/Sniff/IDirectSnifferListener.h"
#include "sockets/JInet/Sniff/IScriptSnifferListener.h"
#include "sockets/JScheduler/JParallelTaskBase.h"

namespace sockets::jinet {

class JProxySnifferBase : public jscheduler::JParallelTaskBase
{
public:
    virtual void setDirectListener(std::shared_ptr<IDirectSnifferListener> /*listener*/) {}
    virtual void setScriptListener(std::shared_ptr<IScriptSnifferListener> /*listener*/) {}

    void start(jscheduler::IScheduler& scheduler) override { startAndFinish(scheduler); }
    void cancel() override {}

protected:
    // The sniffer's own work.
    virtual void handleSniff() {}

private:
    void runWork() final { handleSniff(); }
};

} // namespace sockets::jinet
