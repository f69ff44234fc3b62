/*
 * Keeps an ordered list of schedules without duplicates and runs them in turn within one
 * iteration, merging each run's result into the caller's. Tasks are never added to the set itself,
 * only to its members.
 */
#include "comm/schedule/task/ScheduleSet.h"

#include <algorithm>

#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

int32 ScheduleSet::start()
{
    return QvError::eNoError;
}

int32 ScheduleSet::stop()
{
    for (const auto& schedule : _schedules) schedule->stop();
    _schedules.clear();
    return QvError::eNoError;
}

int32 ScheduleSet::size() const
{
    int32 total = 0;
    for (const auto& schedule : _schedules) total += schedule->size();
    return total;
}

int32 ScheduleSet::add(std::shared_ptr<ITask>)
{
    return QvError::eNotImplemented;
}

void ScheduleSet::run(ScheduleIteration& iteration, ScheduleResult& result)
{
    for (const auto& schedule : _schedules) {
        ScheduleResult single;
        // The copy restarts the budget stopwatch, so each member measures the budget from its own
        // start rather than from the set's.
        ScheduleIteration copy(iteration);
        schedule->run(copy, single);
        // Clearing the wait after the first member keeps later members from idling again in the
        // same iteration.
        iteration.setWait(0);
        result.merge(single);
    }
}

int32 ScheduleSet::addSchedule(const std::shared_ptr<ITaskSchedule>& schedule)
{
    if (!schedule) return QvError::eNullPointer;
    if (!contains(schedule)) _schedules.push_back(schedule);
    return QvError::eNoError;
}

bool ScheduleSet::contains(const std::shared_ptr<ITaskSchedule>& schedule) const
{
    return std::find(_schedules.begin(), _schedules.end(), schedule) != _schedules.end();
}

} // namespace comm::schedule::task
