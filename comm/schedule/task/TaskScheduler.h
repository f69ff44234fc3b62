#pragma once
// The scheduler of one platform thread: its schedules (timed, io, queue
// dispatch, idle) run in iterations under a time budget, it computes when it
// wants to run next and keeps its statistics. Everything here belongs to the
// scheduler's own thread and takes no lock; a task added outside an iteration
// wakes the driver through the notifiable, one added inside it brings the
// iteration's next wake forward to its due time.

#include <memory>
#include <utility>
#include <vector>

#include "comm/notify/INotifiable.h"
#include "comm/schedule/IScheduler.h"
#include "comm/schedule/task/ScheduleSet.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/SchedulerConfig.h"
#include "comm/thread/SchedulerStats.h"

namespace comm::schedule::task {

class TimedSchedule;

class TaskScheduler : public IScheduler, public notify::INotifiable, public comm::thread::IStartable
{
public:
    TaskScheduler(std::shared_ptr<SchedulerConfig> config, std::shared_ptr<SchedulerStats> stats);
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // One iteration at now ("budget" ms; with "internalIdle" the wait up to the
    // next wake, at most "maxWait", at least "minWait"); always 2000.
    int32 run(int64 now) override;
    // now with "internalIdle", else the next wake computed by the last iteration.
    int64 nextRun(int64 now) override;
    int32 setNotifiable(std::shared_ptr<notify::INotifiable> notifiable) override;

    void getConfig(std::shared_ptr<SchedulerConfig>& out) const { out = _config; }
    void getStats(std::shared_ptr<SchedulerStats>& out) const { out = _stats; }
    bool hasSchedule(int32 category) const;
    bool containsSchedule(const std::shared_ptr<ITaskSchedule>& schedule) const;
    // Every schedule in the order they run.
    const std::vector<std::shared_ptr<ITaskSchedule>>& schedules() const { return _schedules.schedules(); }
    // 2002 empty; 2019 when the task cannot be scheduled; 2008 without a
    // schedule for its category; the schedule's failure; else 2000, counted,
    // and the driver woken, or inside an iteration its due time (a timed
    // task's time, any other task at once) kept for the next wake. The task
    // is moved on to its schedule.
    int32 add(std::shared_ptr<ITask> task);
    // 2002 empty; 2009 for a category already taken; a non-zero category takes
    // the category's tasks; the schedule runs in every case. Category 0 is
    // anonymous: any number of schedules, none receives tasks through add.
    int32 addSchedule(int32 category, const std::shared_ptr<ITaskSchedule>& schedule);
    // Runs every schedule and closes the iteration (next wake, statistics).
    void runSchedules(ScheduleIteration& iteration, ScheduleResult& result);

    // Forwards to the driver's notifiable when there is one.
    void notify() override;
    // 2000 with configuration and statistics, else 2021.
    int32 start() override;
    // Stops and forgets every schedule; 2000.
    int32 stop() override;

private:
    // The schedule taking the category's tasks, or null; owned by _categories.
    ITaskSchedule* _scheduleOf(int32 category) const;
    void _keepAddedDue(const ITask& task);

    std::shared_ptr<SchedulerConfig> _config;
    std::shared_ptr<SchedulerStats> _stats;
    std::vector<std::pair<int32, std::shared_ptr<ITaskSchedule>>> _categories;   // sorted by category
    ScheduleSet _schedules;
    // The timed category's schedule when it is a TimedSchedule: the tasks
    // found schedulable here go to it directly, without the same questions.
    TimedSchedule* _timed = nullptr;
    std::shared_ptr<notify::INotifiable> _notifiable;
    int64 _nextWake = 0;
    int64 _addedDue = 0;   // the earliest due time added during the iteration, 0 for none
    bool _inIteration = false;
};

} // namespace comm::schedule::task
