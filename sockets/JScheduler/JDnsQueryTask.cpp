/*
 * Looks up one host on a pool thread into the task's own lists, then hands the outcome to the
 * helper on the scheduler thread.
 */
#include "sockets/JScheduler/JDnsQueryTask.h"

#include "sockets/JScheduler/JDnsResolveHelperBase.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jscheduler {

QvResult JDnsQueryTask::doWork()
{
    // The lists are emptied first, so a failed lookup delivers nothing left over from an earlier
    // run.
    _ipv4.clear();
    _ipv6.clear();
    const QvResult result = JDnsUtil::ipFromString(_name, _ipv4, _ipv6);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

void JDnsQueryTask::run(IScheduler&)
{
    // A detached task drops its outcome, because its helper has disowned it.
    if (_helper == nullptr) return;
    const QvResult result = getWorkResult();
    if (result.failed())
        _helper->onQueryFailed(result);
    else
        _helper->onQueryDone(_ipv4, _ipv6);
}

} // namespace sockets::jscheduler
