#include "comm/schedule/task/ScheduleStats.h"

#include "comm/stats/StatsItems.h"

namespace comm::schedule::task {

void ScheduleStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    collect::addValue(items, u"tasksAdded", tasksAdded);
    collect::addValue(items, u"tasksSelected", tasksSelected);
    collect::addValue(items, u"tasksExecuted", tasksExecuted);
    collect::addValue(items, u"tasksRemaining", tasksRemaining);
    collect::addValue(items, u"tasksDeferred", tasksDeferred);
    collect::addValue(items, u"runAgain", runAgain);
    collect::addValue(items, u"runEarly", runEarly);
    collect::addValue(items, u"overBudget", overBudget);
    stats::collectNested(items, u"runs::", runs, stats::withDivisor(options, stats::kMillisecondDivisor));
    stats::collectNested(items, u"queueLength::", queueLength, options);
}

void ScheduleStats::merge(const ScheduleStats& other)
{
    tasksAdded += other.tasksAdded;
    tasksSelected += other.tasksSelected;
    tasksExecuted += other.tasksExecuted;
    tasksRemaining += other.tasksRemaining;
    tasksDeferred += other.tasksDeferred;
    runAgain += other.runAgain;
    runEarly += other.runEarly;
    overBudget += other.overBudget;
    runs.merge(other.runs);
    queueLength.merge(other.queueLength);
}

} // namespace comm::schedule::task
