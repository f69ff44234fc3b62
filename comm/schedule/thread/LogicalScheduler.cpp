/*
 * Runs the wrapped task scheduler inside a ServicesScope of the logical thread's services, so the
 * scheduled work sees those services on whichever OS thread drives it. The lockable handed to
 * LockingScheduler is the services' own lock, or none without services.
 */
#include "comm/schedule/thread/LogicalScheduler.h"

#include "comm/logging/Log.h"
#include "comm/schedule/thread/ServicesScope.h"

namespace comm::schedule::thread {

namespace {

QvString logicalSchedulerTag(const QvString& threadName)
{
    QvString text(u"LogicalScheduler[");
    text += threadName;
    text += u"]::";
    return text;
}

} // namespace

LogicalScheduler::LogicalScheduler(std::shared_ptr<IScheduler> scheduler,
                                   std::shared_ptr<comm::thread::service::IThreadServices> services,
                                   const QvString& threadName)
    : LockingScheduler(std::move(scheduler), services ? services->lockable() : nullptr),
      _services(std::move(services)),
      _tag(logicalSchedulerTag(threadName))
{
}

int32 LogicalScheduler::run(int64 now)
{
    const ServicesScope scope(_services);
    if (!scope.bound()) {
        logging::log(2, _tag, u"run: failed to acquire services for the scheduler");
        return 2035;
    }
    ++_runs;
    // Calls SchedulerAdaptor directly and so skips LockingScheduler's guard; here the scope holds
    // the services' lock. A run that fails to enter the scope is never counted.
    return SchedulerAdaptor::run(now);
}

int64 LogicalScheduler::nextRun(int64 now)
{
    const ServicesScope scope(_services);
    if (!scope.bound()) {
        logging::log(2, _tag, u"nextRun: failed to acquire services for the scheduler");
        return 0;
    }
    return SchedulerAdaptor::nextRun(now);
}

} // namespace comm::schedule::thread
