/*
 * Implements a timed task over a shared action, and the factories that make one. Cancellation is
 * read from both the task's state and the action's own flag, and cancel sets both. The factories
 * convert millisecond times to microseconds, and the shorter one uses the fixed-delay mode.
 */
#include "comm/schedule/task/TimedTask.h"

#include <new>

#include "comm/time/TimeScale.h"

namespace comm::schedule::task {

TimedTask::TimedTask(std::shared_ptr<ITaskAction> action, int64 time, int64 period, int32 periodMode)
    : _action(std::move(action)), _time(time), _period(period), _periodMode(periodMode)
{
}

bool TimedTask::isCancelled() const
{
    // An action cancelled directly, not through this task, still makes the task read as cancelled.
    return state() == TaskState::kCancelled || (_action && _action->isCancelled());
}

int32 TimedTask::run()
{
    if (!_action) return QvError::ePreconditionFailed;
    if (state() != TaskState::kRunning) return QvError::eBadStatus;
    // A cancelled action is skipped and reported as success, so the caller logs no failure for it.
    if (_action->isCancelled()) return QvError::eNoError;
    const int32 code = _action->run();
    // A failing code passes through; every other answer collapses to eNoError.
    return qvFailed(code) ? code : QvError::eNoError;
}

void TimedTask::cancel()
{
    _markCancelled();
    if (_action) _action->cancel();
}

int32 TimedTask::actionType() const
{
    // A task without an action is routed as a generic one.
    return _action ? _action->type() : kGenericAction;
}

void TimedTask::setPeriod(int64 period, int32 mode)
{
    _period = period;
    _periodMode = mode;
}

int32 makeTimedTask(std::shared_ptr<ITaskAction> action, int64 timeMs, int64 periodMs, int32 mode,
                    std::shared_ptr<ITimedTask>& out)
{
    if (!action) return QvError::eNullPointer;
    if (action->isCancelled()) return QvError::eBadParameter;
    try {
        out = std::make_shared<TimedTask>(std::move(action),
                                          time::TimeScale::toMicroseconds(timeMs, time::TimeScale::kMilliseconds),
                                          time::TimeScale::toMicroseconds(periodMs, time::TimeScale::kMilliseconds),
                                          mode);
    } catch (const std::bad_alloc&) {
        // Emptying out makes the check below answer eNoMemory; the earlier returns leave out as
        // the caller passed it.
        out.reset();
    }
    return out ? QvError::eNoError : QvError::eNoMemory;
}

int32 makeTimedTask(std::shared_ptr<ITaskAction> action, int64 timeMs, int64 periodMs,
                    std::shared_ptr<ITimedTask>& out)
{
    return makeTimedTask(std::move(action), timeMs, periodMs, ITimedTask::kFixedDelay, out);
}

} // namespace comm::schedule::task
