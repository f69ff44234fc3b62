#include "sockets/JInet/Sniff/JProxyResolveTask.h"

#include "sockets/JInet/Sniff/IProxyResolveListener.h"

namespace sockets::jinet {

JProxyResolveTask::JProxyResolveTask(const QvString& host, IProxyResolveListener& holder)
    : _host(host), _holder(&holder)
{
}

void JProxyResolveTask::start(jscheduler::IScheduler& scheduler)
{
    _scheduler = &scheduler;
    const QvResult started = resolve(_host, scheduler);
    // A lookup that could not start reports nothing: the failure is told here.
    if (started.failed() && !isPending()) onQueryFailed(started);
}

void JProxyResolveTask::cancel()
{
    if (_scheduler != nullptr) JDnsResolveHelperBase::cancel(*_scheduler);
}

void JProxyResolveTask::onQueryDone(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6)
{
    clear();
    if (_holder != nullptr)
        _holder->onResolved(ipv4.empty() ? 0 : ipv4.front(), ipv6.empty() ? jscheduler::Ipv6Address{} : ipv6.front());
    // Last: the director may release this task.
    finish();
}

void JProxyResolveTask::onQueryFailed(const QvResult& result)
{
    clear();
    if (_holder != nullptr) _holder->onResolveFailed(result);
    finish();
}

} // namespace sockets::jinet
