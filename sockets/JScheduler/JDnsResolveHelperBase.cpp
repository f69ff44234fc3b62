/*
 * Runs at most one name resolution at a time. Numeric texts are answered at once. A name gets a
 * task from the derived class, which is started on the scheduler's pool and remembered until it is
 * answered, cancelled or the helper is destroyed. Detaching a task before forgetting it is what
 * stops a late answer from reaching this object.
 */
#include "sockets/JScheduler/JDnsResolveHelperBase.h"

#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JDnsQueryTaskBase.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jscheduler {

JDnsResolveHelperBase::~JDnsResolveHelperBase()
{
    clear();
}

QvResult JDnsResolveHelperBase::resolve(const QvString& host, IScheduler& scheduler)
{
    // Cancelling first means a new resolve always replaces the old one, and the old lookup's
    // answer can never be mistaken for this one's.
    cancel(scheduler);

    // The empty text goes to the lookup, which reports it (once).
    if (host.getLength() != 0)
    {
        Ipv4Address ipv4 = 0;
        if (JDnsUtil::parseIpv4Address(host, ipv4).succeeded())
        {
            onQueryDone(Ipv4List{ipv4}, Ipv6List{});
            return QvResult(QvError::eNoError);
        }
        Ipv6Address ipv6{};
        if (JDnsUtil::parseIpv6Address(host, ipv6).succeeded())
        {
            onQueryDone(Ipv4List{}, Ipv6List{ipv6});
            return QvResult(QvError::eNoError);
        }
    }

    std::shared_ptr<JDnsQueryTaskBase> task = createQueryTask();
    if (!task) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    task->setName(host);
    // Stored before the start, so that clear can detach the task if the start fails.
    _pendingTask = task;
    const QvResult started = scheduler.startInterThreadTask(task);
    if (started.failed())
    {
        // Only clear here, not cancel: the scheduler refused the task, so there is nothing to
        // withdraw from it.
        clear();
        return QvResult::errorReturned(started, QV_LOCATION);
    }
    return started;
}

void JDnsResolveHelperBase::cancel(IScheduler& scheduler)
{
    if (!_pendingTask) return;
    // A copy is kept because clear resets _pendingTask, and the scheduler still needs the task to
    // withdraw it.
    const std::shared_ptr<JDnsQueryTaskBase> task = _pendingTask;
    clear();
    scheduler.cancelInterThreadTask(task);
}

void JDnsResolveHelperBase::clear()
{
    if (!_pendingTask) return;
    // Detaching comes before dropping the reference; the pool may still hold the task, and detach
    // makes its later run report to nobody.
    _pendingTask->detach();
    _pendingTask.reset();
}

} // namespace sockets::jscheduler
