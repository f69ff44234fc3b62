/*
 * Runs the schedulable through an executor one iteration at a time. run, under the lock, wraps the
 * runnable that prepare built in a SingleIteration and records it before handing it to the host.
 * While that iteration is in flight, nextRun returns 0 so nothing more is due, and isStopped stays
 * false. release cancels the iteration at stop.
 */
#include "comm/schedule/thread/PooledSchedulingCoordinator.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "comm/thread/SingularGuard.h"
#include "comm/time/PlatformTime.h"

namespace comm::schedule::thread {

using comm::thread::ScopedSingularGuard;
using comm::thread::SingleIteration;
using comm::thread::StartableState;

int32 SchedulerRunnable::run()
{
    if (!_schedulable)
        return 2002;
    return _schedulable->run(_fixedTime > 0 ? _fixedTime : time::nowMicroseconds());
}

PooledSchedulingCoordinator::PooledSchedulingCoordinator(std::shared_ptr<IScheduler> schedulable,
                                                         std::shared_ptr<comm::thread::IExecutor> host)
    : SchedulingCoordinator(u"PooledSchedulingCoordinator::", std::move(schedulable), std::move(host))
{
}

int32 PooledSchedulingCoordinator::run(int64 now)
{
    std::shared_ptr<SingleIteration> iteration;
    std::shared_ptr<comm::thread::IExecutor> host;
    {
        ScopedSingularGuard guard(_lock);
        if (_state.state() != StartableState::kRunning)
            return 2000;
        const int64 due = nextRun(now);
        // Nothing is due here: a due time of 0 means none is set, and a due time of 1500 at now
        // 1000 is still ahead.
        if (due == 0 || now < due)
            return 2000;
        iteration = collect::makeSharedNoThrow<SingleIteration>(_runnable, shared_from_this());
        if (!iteration)
            return 2004;
        // In flight before the executor may run it, so that no second one starts.
        _iteration = iteration;
        host = _host;
    }
    // Executed outside the lock, so an iteration that the host runs before returning does not run
    // under it.
    const int32 code = host->execute(iteration);
    ScopedSingularGuard guard(_lock);
    // The iteration is cleared only while it is still this one, since a stop may have cancelled or
    // reset it meanwhile.
    if (code > 2000) {
        if (_iteration == iteration)
            _iteration.reset();
        logging::logResult(code, 1, _tag, u"run: failed to execute scheduler iteration");
        return code;
    }
    // With _nextRun at 0, the first look after this iteration asks the schedulable for its own
    // time.
    if (_iteration == iteration)
        _nextRun = 0;
    return 2000;
}

int32 PooledSchedulingCoordinator::prepare()
{
    _runnable = collect::makeSharedNoThrow<SchedulerRunnable>(_schedulable);
    return _runnable ? 2000 : 2004;
}

int32 PooledSchedulingCoordinator::release()
{
    if (_iteration)
        _iteration->cancel();
    // A cancelled run that never started lets go of this coordinator here.
    if (!_inFlight())
        _iteration.reset();
    _runnable.reset();
    return 2000;
}

int64 PooledSchedulingCoordinator::nextRun(int64 now)
{
    if (_inFlight())
        return 0;
    // Reached only when no iteration is in flight, so a done or cancelled iteration is dropped
    // here.
    _iteration.reset();
    return SchedulingCoordinator::nextRun(now);
}

bool PooledSchedulingCoordinator::isStopped() const
{
    return SchedulingCoordinator::isStopped() && !_inFlight();
}

bool PooledSchedulingCoordinator::runsOnCallingThread() const
{
    // Lets join refuse to wait from inside the very iteration it would be waiting for.
    return _iteration && _iteration->runsOnCallingThread();
}

bool PooledSchedulingCoordinator::_inFlight() const
{
    if (!_iteration || _iteration->isDone())
        return false;
    // A cancelled run that has not started never runs its iteration.
    return _iteration->result() != 2028;
}

} // namespace comm::schedule::thread
