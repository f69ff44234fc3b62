/*
 * Runs one scheduler target per call while the runner is started, and adds the time of each run to
 * the shared idle statistics when there are any; setTarget, run and stop follow the StartableState
 * lifecycle, and stop releases the target.
 */
#include "comm/schedule/thread/ServiceRunner.h"

#include "comm/time/PlatformTime.h"

namespace comm::schedule::thread {

using comm::thread::StartableState;

int32 ServiceRunner::stop()
{
    _state.stop();
    _target.reset();
    return 2000;
}

int32 ServiceRunner::setTarget(std::shared_ptr<IScheduler> target)
{
    // The checks run in order (stopped, already set, empty), so a second setTarget keeps the first
    // target.
    if (_state.state() == StartableState::kStopped)
        return 2019;
    if (_target)
        return 2009;
    if (!target)
        return 2002;
    _target = std::move(target);
    return 2000;
}

void ServiceRunner::clearTarget(const std::shared_ptr<IScheduler>& target)
{
    // Only the current target is dropped, so clearing an older scheduler cannot remove a newer
    // one.
    if (_target == target)
        _target.reset();
}

int32 ServiceRunner::run()
{
    // A stopped runner reports 2028 ahead of the not-yet-running 2019.
    if (_state.state() == StartableState::kStopped)
        return 2028;
    if (_state.state() != StartableState::kRunning)
        return 2019;
    if (!_target)
        return 2021;
    const int64 start = time::nowMicroseconds();
    _target->run(start);
    if (_stats)
        _stats->totalTime += time::nowMicroseconds() - start;
    return 2000;
}

} // namespace comm::schedule::thread
