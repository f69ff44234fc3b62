/*
 * Holds the state that every coordinator variant shares, all under one conditional lock: the run
 * state, the next due time, the schedulable, a weakly held target and the stop action. start makes
 * the first run due and lets the variant prepare. stop lets the variant release and hands the stop
 * action to the host. join waits on the lock until the variant reports stopped.
 */
#include "comm/schedule/thread/SchedulingCoordinator.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/thread/SingularGuard.h"
#include "comm/time/PlatformTime.h"
#include "comm/time/QvCounterSource.h"

namespace comm::schedule::thread {

using comm::thread::ScopedSingularGuard;
using comm::thread::StartableState;

namespace {

// Hands the schedulable's notifications to the attached target.
class TargetForwarder final : public notify::INotifiable
{
public:
    // A notification that arrives after the target is gone is dropped.
    explicit TargetForwarder(std::weak_ptr<ICoordinatorTarget> target) : _target(std::move(target)) {}
    void notify() override
    {
        if (const std::shared_ptr<ICoordinatorTarget> target = _target.lock())
            target->notify();
    }

private:
    std::weak_ptr<ICoordinatorTarget> _target;
};

} // namespace

SchedulingCoordinator::SchedulingCoordinator(const QvChar* tag, std::shared_ptr<IScheduler> schedulable,
                                             std::shared_ptr<comm::thread::IExecutor> host)
    : _lock(std::make_shared<comm::thread::QvConditionalLock>(u"SchedulingCoordinator::Lock")),
      _tag(tag),
      _schedulable(std::move(schedulable)),
      _host(std::move(host))
{
}

int64 SchedulingCoordinator::nextRunLocked(int64 now)
{
    ScopedSingularGuard guard(_lock);
    return _state.state() == StartableState::kRunning ? nextRun(now) : 0;
}

void SchedulingCoordinator::getSchedulable(std::shared_ptr<IScheduler>& out)
{
    ScopedSingularGuard guard(_lock);
    out = _schedulable;
}

int32 SchedulingCoordinator::attach(std::shared_ptr<ICoordinatorTarget> target)
{
    if (!target)
        return 2002;
    ScopedSingularGuard guard(_lock);
    if (_state.state() == StartableState::kStopped)
        return 2019;
    // Only one live target is allowed: a second attach fails while the first target exists, but
    // once that target has expired another may attach.
    if (!_target.expired())
        return 2009;
    if (!_schedulable || !_host)
        return 2021;
    const auto forwarder = collect::makeSharedNoThrow<TargetForwarder>(target);
    if (!forwarder)
        return 2004;
    // Notifications are routed before the target is recorded, so if the schedulable refuses the
    // forwarder, no target is kept.
    const int32 set = _schedulable->setNotifiable(forwarder);
    if (set > 2000)
        return set;
    _target = target;
    return 2000;
}

int32 SchedulingCoordinator::setStopAction(std::shared_ptr<comm::thread::IRunnable> action)
{
    ScopedSingularGuard guard(_lock);
    if (_state.state() == StartableState::kStopped)
        return 2019;
    _stopAction = std::move(action);
    return 2000;
}

int32 SchedulingCoordinator::start()
{
    {
        ScopedSingularGuard guard(_lock);
        const int32 started = _state.start();
        if (started > 2000)
            return started;
        if (!_schedulable || !_host)
            return 2021;
        // Setting _nextRun to now rather than 0 means the first look does not ask the schedulable.
        _nextRun = time::nowMicroseconds();
        const int32 prepared = prepare();
        if (prepared > 2000)
            return prepared;
    }
    notify();
    return 2000;
}

int32 SchedulingCoordinator::stop()
{
    int32 released = 2000;
    {
        ScopedSingularGuard guard(_lock);
        _state.stop();
        released = release();
        _schedulable.reset();
        // _schedulable is already reset, so later nextRun calls no longer ask it; the stop action
        // goes to the host under the lock and is then dropped.
        if (_host && _stopAction)
            _host->execute(std::move(_stopAction));
        _stopAction.reset();
    }
    notify();
    return released;
}

int32 SchedulingCoordinator::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    if (runsOnCallingThread())
        return 3002;
    const time::PerformanceTimer<time::QvCounterSource> timer;
    while (!isStopped()) {
        int32 left = -1;
        // A negative timeout waits without limit (-1). Otherwise the wait gets what remains, never
        // below 0: with timeoutMs 500 and 320000 elapsed, it waits 180.
        if (timeoutMs >= 0) {
            const int64 remaining = timeoutMs - timer.elapsedSinceStart() / 1000;
            left = remaining > 0 ? static_cast<int32>(remaining) : 0;
        }
        const int32 waited = _lock->wait(left);
        if (waited > 2000)
            return waited;
    }
    // The lock is released before the variant's joinThread, which may block.
    guard.unlock();
    return joinThread(timeoutMs);
}

void SchedulingCoordinator::notify()
{
    std::shared_ptr<ICoordinatorTarget> target;
    {
        ScopedSingularGuard guard(_lock);
        if (isStopped())
            _lock->notify();
        target = _target.lock();
    }
    if (target)
        target->wake();
}

void SchedulingCoordinator::markDue()
{
    ScopedSingularGuard guard(_lock);
    _markedDue = true;
}

int64 SchedulingCoordinator::nextRun(int64 now)
{
    const std::shared_ptr<ICoordinatorTarget> target = _target.lock();
    // takePending consumes the handle's flag, so one notification makes one run due now, and
    // markDue does the same once. The schedulable is asked only when _nextRun is 0, for example
    // after a pooled run clears it.
    const bool pending = target && target->takePending();
    if (pending || _markedDue)
        _nextRun = now;
    _markedDue = false;
    if (_nextRun == 0 && _schedulable)
        _nextRun = _schedulable->nextRun(now);
    return _nextRun;
}

bool SchedulingCoordinator::isStopped() const
{
    return _state.state() == StartableState::kStopped;
}

} // namespace comm::schedule::thread
