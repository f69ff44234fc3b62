/*
 * SchedulerAdaptor forwards each call to the wrapped scheduler, answers 2021 from run and
 * setNotifiable (0 from nextRun) without one, and folds any result at or below 2000 into 2000.
 * LockingScheduler makes the same calls while holding its lockable, so they are serialized with
 * every other holder of that lock.
 */
#include "comm/schedule/thread/LockingScheduler.h"

#include "comm/thread/SingularGuard.h"

namespace comm::schedule {

int32 SchedulerAdaptor::run(int64 now)
{
    if (!_scheduler)
        return 2021;
    const int32 code = _scheduler->run(now);
    // For example, 1998 from the scheduler comes back as 2000, while 2013 comes back unchanged.
    return code > 2000 ? code : 2000;
}

int64 SchedulerAdaptor::nextRun(int64 now)
{
    return _scheduler ? _scheduler->nextRun(now) : 0;
}

int32 SchedulerAdaptor::setNotifiable(std::shared_ptr<notify::INotifiable> notifiable)
{
    if (!_scheduler)
        return 2021;
    const int32 code = _scheduler->setNotifiable(std::move(notifiable));
    return code > 2000 ? code : 2000;
}

void SchedulerAdaptor::notify()
{
    // Only a wrapped scheduler that is also INotifiable is woken; any other scheduler ignores the
    // call.
    if (const auto notifiable = std::dynamic_pointer_cast<notify::INotifiable>(_scheduler))
        notifiable->notify();
}

int32 LockingScheduler::run(int64 now)
{
    thread::ScopedSingularGuard guard(_lockable);
    return SchedulerAdaptor::run(now);
}

int64 LockingScheduler::nextRun(int64 now)
{
    thread::ScopedSingularGuard guard(_lockable);
    return SchedulerAdaptor::nextRun(now);
}

int32 LockingScheduler::setNotifiable(std::shared_ptr<notify::INotifiable> notifiable)
{
    thread::ScopedSingularGuard guard(_lockable);
    return SchedulerAdaptor::setNotifiable(std::move(notifiable));
}

void LockingScheduler::notify()
{
    thread::ScopedSingularGuard guard(_lockable);
    SchedulerAdaptor::notify();
}

} // namespace comm::schedule
