/*
 * Start and stop do nothing and adding a task is refused, so each run only turns the iteration's
 * remaining wait into a sleep and counts it.
 */
#include "comm/schedule/IdleSchedule.h"

#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/time/TimeScale.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Threads/QvThread.h"

namespace comm::schedule {

int32 IdleSchedule::start()
{
    return QvError::eNoError;
}

int32 IdleSchedule::stop()
{
    return QvError::eNoError;
}

int32 IdleSchedule::add(std::shared_ptr<task::ITask>)
{
    return QvError::eNotImplemented;
}

void IdleSchedule::run(task::ScheduleIteration& iteration, task::ScheduleResult& result)
{
    // The iteration's wait is in microseconds and the thread sleep takes milliseconds; a wait that
    // converts to 0 ms skips the sleep.
    const int64 waitMs = time::TimeScale::fromMicroseconds(iteration.wait(), time::TimeScale::kMilliseconds);
    if (waitMs > 0) QvThread::sleep(static_cast<uint32>(waitMs));
    result.sleep += iteration.elapsed();
}

} // namespace comm::schedule
