/*
 * Coordinators bound to one thread, using immediate execution, so the scheduler runs on the thread
 * that calls run. The bound coordinator runs only while running and once its next run time has
 * come, and resets that time under _lock. The immediate variant skips the due check and runs on
 * every call while running. Both copy the scheduler pointer under _lock and call it after the lock
 * is released. prepare and release start and stop the bound thread, and joinThread waits on a copy
 * of it taken under the lock.
 */
#include "comm/schedule/thread/BoundSchedulingCoordinator.h"

#include "comm/logging/Log.h"
#include "comm/thread/ImmediateExecution.h"
#include "comm/thread/SingularGuard.h"

namespace comm::schedule::thread {

using comm::thread::ScopedSingularGuard;
using comm::thread::StartableState;

BoundSchedulingCoordinator::BoundSchedulingCoordinator(std::shared_ptr<IScheduler> schedulable,
                                                       std::shared_ptr<comm::thread::IJoinable> boundThread)
    : BoundSchedulingCoordinator(u"BoundSchedulingCoordinator::", std::move(schedulable), std::move(boundThread))
{
}

BoundSchedulingCoordinator::BoundSchedulingCoordinator(const QvChar* tag, std::shared_ptr<IScheduler> schedulable,
                                                       std::shared_ptr<comm::thread::IJoinable> boundThread)
    : SchedulingCoordinator(tag, std::move(schedulable), comm::thread::ImmediateExecution::instance()),
      _boundThread(std::move(boundThread))
{
}

void BoundSchedulingCoordinator::setBoundThread(std::shared_ptr<comm::thread::IJoinable> boundThread)
{
    ScopedSingularGuard guard(_lock);
    _boundThread = std::move(boundThread);
}

int32 BoundSchedulingCoordinator::run(int64 now)
{
    std::shared_ptr<IScheduler> schedulable;
    {
        ScopedSingularGuard guard(_lock);
        // Outside the running state a call does nothing and still answers 2000.
        if (_state.state() != StartableState::kRunning)
            return 2000;
        const int64 due = nextRun(now);
        // A due time of 0 counts as nothing scheduled; with due 500, now 400 returns at once and
        // now 500 goes on to run.
        if (due == 0 || now < due)
            return 2000;
        // Reset while the lock that checked the due time is still held.
        _nextRun = 0;
        schedulable = _schedulable;
    }
    // The scheduler runs outside the lock, so its iteration does not block setBoundThread or
    // joinThread.
    return runSchedulable(schedulable, now);
}

int32 BoundSchedulingCoordinator::runSchedulable(const std::shared_ptr<IScheduler>& schedulable, int64 now)
{
    if (!schedulable)
        return 2000;
    const int32 code = schedulable->run(now);
    // Failures are logged at level 1 and returned; any other answer becomes 2000.
    if (code > 2000) {
        logging::logResult(code, 1, _tag, u"run: failed to execute scheduler iteration");
        return code;
    }
    return 2000;
}

int32 BoundSchedulingCoordinator::prepare()
{
    // Without a bound thread, prepare fails with 2021, while release and joinThread answer 2000.
    return _boundThread ? _boundThread->start() : 2021;
}

int32 BoundSchedulingCoordinator::release()
{
    return _boundThread ? _boundThread->stop() : 2000;
}

int32 BoundSchedulingCoordinator::joinThread(int32 timeoutMs)
{
    std::shared_ptr<comm::thread::IJoinable> boundThread;
    {
        ScopedSingularGuard guard(_lock);
        // The copy keeps the thread object alive through the join even if setBoundThread replaces
        // it, and the wait of up to timeoutMs happens without the lock.
        boundThread = _boundThread;
    }
    return boundThread ? boundThread->join(timeoutMs) : 2000;
}

ImmediateSchedulingCoordinator::ImmediateSchedulingCoordinator(std::shared_ptr<IScheduler> schedulable,
                                                               std::shared_ptr<comm::thread::IJoinable> boundThread)
    : BoundSchedulingCoordinator(u"ImmediateSchedulingCoordinator::", std::move(schedulable), std::move(boundThread))
{
}

int32 ImmediateSchedulingCoordinator::run(int64 now)
{
    std::shared_ptr<IScheduler> schedulable;
    {
        ScopedSingularGuard guard(_lock);
        if (_state.state() != StartableState::kRunning)
            return 2000;
        // Unlike the bound coordinator, no due time is checked: each call while running runs the
        // scheduler.
        schedulable = _schedulable;
    }
    return runSchedulable(schedulable, now);
}

} // namespace comm::schedule::thread
