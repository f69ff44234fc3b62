/*
 * Resolves one manual candidate's proxy host and, on an answer, copies the stored proxy's type,
 * host and port into the candidate together with the first IPv4 and IPv6 answers, using zero or a
 * default address where a list is empty. start keeps the scheduler so cancel can withdraw the
 * lookup, and both the answer and the failure end with finish, which reports to the director.
 */
#include "sockets/JInet/Cda/JManualDetectTask.h"

#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JManualDetectTask::JManualDetectTask(std::shared_ptr<JConnectionSpec> candidate, const JProxyEndpoint& proxy)
    : _candidate(std::move(candidate)), _proxy(proxy)
{
}

void JManualDetectTask::start(jscheduler::IScheduler& scheduler)
{
    // Kept for cancel, which must withdraw the lookup on the scheduler it was started on.
    _scheduler = &scheduler;
    const QvResult started = resolve(_proxy.host, scheduler);
    // A lookup that could not start reports nothing: the failure is handled here.
    if (started.failed() && !isPending()) onQueryFailed(started);
}

void JManualDetectTask::cancel()
{
    if (_scheduler != nullptr) JDnsResolveHelperBase::cancel(*_scheduler);
}

void JManualDetectTask::onQueryDone(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6)
{
    clear();
    JProxyDef& proxy = _candidate->proxy;
    proxy.type = _proxy.type;
    proxy.host = _proxy.host;
    proxy.port = _proxy.port;
    proxy.ipv4 = ipv4.empty() ? 0 : ipv4.front();
    proxy.ipv6 = ipv6.empty() ? jscheduler::Ipv6Address{} : ipv6.front();
    // Last: the director may release this task.
    finish();
}

// Nothing is copied, so the candidate's proxy keeps only the type the detector set and no address,
// and the detector skips it.
void JManualDetectTask::onQueryFailed(const QvResult&)
{
    clear();
    finish();
}

} // namespace sockets::jinet
