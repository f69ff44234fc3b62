#pragma once
// A thread's timed tasks: one timed task schedule per action type (generic,
// cleanup, session, recording), made by start; each task goes to the schedule
// of its action's type (list index = action type).

#include <array>
#include <memory>

#include "comm/schedule/task/ScheduleSet.h"
#include "comm/schedule/task/ScheduleStats.h"

namespace comm::schedule::task {

class TimedTaskSchedule;

class TimedSchedule final : public ScheduleSet
{
public:
    using StatsSet = std::array<std::shared_ptr<ScheduleStats>, 4>;

    explicit TimedSchedule(StatsSet stats) : _stats(std::move(stats)) {}

    // 2022 unless all four statistics are set; then one started timed task
    // schedule per action type, in order; the first failure (2004 when one
    // cannot be made).
    int32 start() override;
    // 2002 empty; 2005 for a task that is not timed ("add: unsupported task
    // category %d"); 2008 for an action type beyond 3; else the schedule's
    // answer. Failures log "add: failed to add task with action type %d".
    int32 add(std::shared_ptr<ITask> task) override;
    // add for a task of the timed category that its caller has already found
    // schedulable (the task scheduler's route): the same codes and log lines;
    // the schedules made by start take it without asking again.
    int32 addSchedulable(std::shared_ptr<ITask> task);
    // Forgets the schedules made by start, then as ScheduleSet.
    int32 stop() override;

private:
    int32 _addByActionType(std::shared_ptr<ITask> task, bool schedulable);

    StatsSet _stats;
    // The schedules start made, by their place in schedules(): a place still
    // holding one is called directly.
    std::array<TimedTaskSchedule*, 4> _made{};
};

} // namespace comm::schedule::task
