/*
 * Connects the helper's answers to a listener held weakly. The resolver remembers the scheduler of
 * the last resolve, so that a cancel, or a resolve on a different scheduler, withdraws the pending
 * lookup from the scheduler that started it.
 */
#include "sockets/JScheduler/JDnsResolver.h"

namespace sockets::jscheduler {

void JDnsResolver::setListener(std::weak_ptr<IDnsQueryListener> listener)
{
    _listener = std::move(listener);
}

QvResult JDnsResolver::resolve(const QvString& host, IScheduler& scheduler)
{
    // A lookup pending on the previous scheduler is withdrawn there.
    if (_scheduler != nullptr && _scheduler != &scheduler) JDnsResolveHelperBase::cancel(*_scheduler);
    // Stored even if the resolve fails, so a later cancel addresses this scheduler.
    _scheduler = &scheduler;
    const QvResult result = JDnsResolveHelperBase::resolve(host, scheduler);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

void JDnsResolver::cancel()
{
    if (_scheduler != nullptr) JDnsResolveHelperBase::cancel(*_scheduler);
}

void JDnsResolver::onQueryDone(const Ipv4List& ipv4, const Ipv6List& ipv6)
{
    // The pending lookup is forgotten before the listener is told. If the listener calls resolve
    // from inside the callback, the new lookup it starts is then not detached by a clear that runs
    // afterwards.
    clear();
    // A listener that has already been destroyed is simply not told; the answer is dropped.
    if (const std::shared_ptr<IDnsQueryListener> listener = _listener.lock()) listener->onQueryDone(ipv4, ipv6);
}

void JDnsResolver::onQueryFailed(const QvResult& result)
{
    clear();
    // Same order as onQueryDone: forget first, then report.
    if (const std::shared_ptr<IDnsQueryListener> listener = _listener.lock()) listener->onQueryFailed(result);
}

} // namespace sockets::jscheduler
