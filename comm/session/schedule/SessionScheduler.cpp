/*
 * Keeps the session's timed tasks in a schedule, plus one posted quantum task that runs them.
 * schedule and wake go through _requestRun, which lowers the next-run time and, unless the posted
 * quantum is running, calls _postSchedule. runQuantum runs the schedule and then calls
 * _postSchedule itself, so a running quantum posts its successor when it ends. _postSchedule picks
 * the earliest due time, capped at the horizon, has the factory make a task for it, posts it, and
 * only then cancels the previous one. stop clears _started first, so every later call returns
 * ePreconditionFailed.
 */
#include "comm/session/schedule/SessionScheduler.h"

#include <algorithm>

#include "comm/logging/Log.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TaskState.h"
#include "comm/time/PlatformTime.h"

namespace comm::session::schedule {

namespace st = comm::schedule::task;

// Wakes the scheduler whenever its net fires; holds it plainly, and the
// scheduler drops the listener before it goes.
class SessionScheduler::WakeListener final : public comm::notify::IPayloadNotifiable<long long>
{
public:
    explicit WakeListener(SessionScheduler& scheduler) : _scheduler(scheduler) {}
    // The payload is ignored: each firing of the net asks for a run now.
    void notify(const long long&) override { _scheduler.wake(); }

private:
    SessionScheduler& _scheduler;
};

SessionScheduler::SessionScheduler(int64 sessionId, std::shared_ptr<ISessionTaskFactory> quantumFactory,
                                   std::shared_ptr<IQuantumPoster> poster)
    : _sessionId(sessionId),
      _notifiable(_net.makeNotifiable()),
      _quantumFactory(std::move(quantumFactory)),
      _poster(std::move(poster)),
      _tag(sessionId, u"SessionScheduler::")
{
}

SessionScheduler::~SessionScheduler()
{
    // Cancels the posted quantum so that no task of this scheduler stays posted after it is gone.
    stop();
}

int32 SessionScheduler::start()
{
    // _started is true from construction and only stop clears it, so a start after stop is
    // refused.
    if (!_started) return QvError::ePreconditionFailed;
    // _listener is the strong owner of the listener, and stop resets it.
    _listener = std::make_shared<WakeListener>(*this);
    _net.addListener(_listener);
    int32 code = _schedule.start();
    if (qvFailed(code)) return code;
    // If this wake fails, the listener and the schedule stay started; the failure is only logged
    // and returned.
    code = wake();
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"start: failed to schedule initial task");
    return code;
}

int32 SessionScheduler::stop()
{
    // Cleared first so that a wake arriving during the teardown below is refused.
    _started = false;
    _listener.reset();
    // Without a factory, _postSchedule returns ePreconditionFailed, so nothing new can be posted
    // after stop.
    _quantumFactory.reset();
    _schedule.stop();
    if (_posted) _posted->cancel();
    _posted.reset();
    return QvError::eNoError;
}

int32 SessionScheduler::schedule(const std::shared_ptr<st::ITimedTask>& task)
{
    if (!_started) return QvError::ePreconditionFailed;
    const int32 code = _schedule.add(task);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"schedule: failed to add task to schedule");
        return code;
    }
    // Asks for a run at the task's own time, which brings the post forward only if it is more than
    // kTolerance earlier.
    return _requestRun(comm::time::nowMicroseconds(), task->time());
}

int32 SessionScheduler::wake()
{
    if (!_started) return QvError::ePreconditionFailed;
    const int64 now = comm::time::nowMicroseconds();
    return _requestRun(now, now);
}

int32 SessionScheduler::reset()
{
    if (!_started) return QvError::ePreconditionFailed;
    // With _nextDue at 0, the next request or post takes its due time as given, even a later one.
    // The posted task is not touched.
    _nextDue = 0;
    return QvError::eNoError;
}

int32 SessionScheduler::runQuantum()
{
    if (!_started) return QvError::ePreconditionFailed;
    // The run is bounded by kQuantumBudget (10,000 µs); its result is not inspected.
    st::ScheduleIteration iteration(comm::time::nowMicroseconds(), kQuantumBudget, 0);
    st::ScheduleResult result;
    _schedule.run(iteration, result);
    // Time is read again after the run, so the horizon counts from the end of the quantum.
    const int32 code = _postSchedule(comm::time::nowMicroseconds());
    return qvFailed(code) ? code : QvError::eNoError;
}

void SessionScheduler::addListener(std::weak_ptr<comm::notify::IPayloadNotifiable<long long>> listener)
{
    _net.addListener(std::move(listener));
}

void SessionScheduler::notify(long long value)
{
    _notifiable->notify(value);
}

int32 SessionScheduler::_requestRun(int64 now, int64 due)
{
    // Adopts due only if it is more than 5 ms earlier. With _nextDue 1,000,000, a due of 996,000
    // leaves it unchanged (1,000,000 > 1,001,000 fails), while 990,000 replaces it.
    if (_nextDue == 0 || _nextDue > due + kTolerance) _nextDue = due;
    // The running quantum posts the next one when it ends.
    if (_posted && _posted->state() == st::TaskState::kRunning) return QvError::eNoError;
    // Outside a running quantum, every request reposts and cancels the previous task, even when
    // _nextDue is unchanged.
    const int32 code = _postSchedule(now);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionScheduler::_postSchedule(int64 time)
{
    // With time 1,000,000 the horizon is 31,000,000.
    const int64 horizon = time + kHorizon;
    const int64 earliest = _schedule.earliestDue();
    // An earliest of 0 means nothing is scheduled, so the horizon stands in as the candidate.
    const int64 candidate = earliest != 0 ? earliest : horizon;
    // The tolerance holds here too, so a task due a few milliseconds before the
    // next-run time runs in that quantum rather than moving it.
    if (_nextDue == 0 || candidate + kTolerance < _nextDue) _nextDue = candidate;
    // _nextDue is only lowered here, never raised; only reset or a failed post brings it back to
    // 0.
    _nextDue = std::min(_nextDue, horizon);
    if (!_quantumFactory) return QvError::ePreconditionFailed;

    std::shared_ptr<st::ITimedTask> task;
    int32 code = _quantumFactory->createTask(task, _sessionId, _nextDue);
    // A reported success that hands out no task counts as eNoMemory.
    if (!qvFailed(code) && !task) code = QvError::eNoMemory;
    if (qvFailed(code)) return code;
    code = _post(task);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_postSchedule: failed to post next schedule for time %I64d", _nextDue);
        // Zeroed so that the next request posts again; the earlier posted task is still in place.
        _nextDue = 0;
        return code;
    }
    // The old task is cancelled only after the new one is posted, so a failed post never leaves
    // nothing posted.
    if (_posted) _posted->cancel();
    _posted = std::move(task);
    return QvError::eNoError;
}

int32 SessionScheduler::_post(const std::shared_ptr<st::ITimedTask>& task)
{
    // An injected poster wins; otherwise a local TaskPoster posts to the calling thread's service.
    if (_poster) return _poster->post(task);
    st::TaskPoster poster;
    return poster.post(task);
}

} // namespace comm::session::schedule
