/*
 * A poster with services looks up the scheduling service on its first post and keeps it. A poster
 * without services goes to the calling thread's service on every post. The free functions build a
 * timed task and post it, and scheduleAfter turns a delay into an absolute time.
 */
#include "comm/schedule/service/TaskPoster.h"

#include "comm/schedule/task/TimedTask.h"
#include "comm/time/PlatformTime.h"
#include "comm/time/TimeScale.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

int32 TaskPoster::post(const std::shared_ptr<ITask>& task)
{
    if (!task) return QvError::eNullPointer;
    // A failed lookup leaves the scheduler empty, so the next post tries the lookup again.
    if (!_scheduler && _services) {
        const int32 found = service::getScheduler(_services, _scheduler);
        if (qvFailed(found)) return found;
    }
    // Without services, the thread that posts decides which scheduling service gets the task.
    const int32 code = _scheduler ? _scheduler->schedule(task) : service::scheduleTask(task);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 postTimedTask(TaskPoster& poster, const std::shared_ptr<ITaskAction>& action, int64 timeMs, int64 periodMs,
                    int32 mode)
{
    std::shared_ptr<ITimedTask> task;
    const int32 made = makeTimedTask(action, timeMs, periodMs, mode, task);
    if (qvFailed(made)) return made;
    return poster.post(task);
}

int32 scheduleAt(const std::shared_ptr<ITaskAction>& action, int64 timeMs, int64 periodMs, int32 mode)
{
    TaskPoster poster;
    return postTimedTask(poster, action, timeMs, periodMs, mode);
}

int32 scheduleAfter(const std::shared_ptr<ITaskAction>& action, int64 delayMs, int64 periodMs, int32 mode)
{
    // The addition saturates, so a very large delay clamps to the largest time instead of wrapping
    // into the past.
    return scheduleAt(action, time::addSaturated(time::nowMilliseconds(), delayMs), periodMs, mode);
}

} // namespace comm::schedule::task
