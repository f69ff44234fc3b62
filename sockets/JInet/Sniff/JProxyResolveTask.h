#pragma once
// The name lookup of one proxy endpoint, run as a task of the discovery's
// director: numeric texts answer at once, names are looked up off the scheduler
// thread. The answer goes to the holder, then the task finishes.

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JDnsResolveHelper.h"
#include "sockets/JScheduler/JParallelTaskBase.h"

namespace sockets::jinet {

class IProxyResolveListener;

class JProxyResolveTask final : public jscheduler::JParallelTaskBase, public jscheduler::JDnsResolveHelper
{
public:
    // The holder is not owned: it owns this task, and detaches it when it goes.
    JProxyResolveTask(const QvString& host, IProxyResolveListener& holder);

    // From now on answers reach nobody (the task still finishes).
    void detach() { _holder = nullptr; }

    void start(jscheduler::IScheduler& scheduler) override;
    // Withdraws the lookup; the holder hears nothing.
    void cancel() override;

    void onQueryDone(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6) override;
    void onQueryFailed(const QvResult& result) override;

private:
    const QvString _host;
    IProxyResolveListener* _holder;
    jscheduler::IScheduler* _scheduler = nullptr;   // of the start; not owned
};

} // namespace sockets::jinet
