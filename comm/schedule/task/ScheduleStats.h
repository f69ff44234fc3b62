#pragma once
// The statistics of a task schedule: task counters, run durations (microseconds,
// listed in milliseconds) and the schedule's length at each run.

#include "comm/stats/Accumulator.h"
#include "comm/stats/IStats.h"

namespace comm::schedule::task {

class ScheduleStats : public stats::IStats
{
public:
    // "tasksAdded", "tasksSelected", "tasksExecuted", "tasksRemaining",
    // "tasksDeferred", "runAgain", "runEarly", "overBudget", "runs::",
    // "queueLength::".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void merge(const ScheduleStats& other);

    uint64 tasksAdded = 0;
    uint64 tasksSelected = 0;
    uint64 tasksExecuted = 0;
    uint64 tasksRemaining = 0;
    uint64 tasksDeferred = 0;
    uint64 runAgain = 0;
    uint64 runEarly = 0;
    uint64 overBudget = 0;
    stats::Accumulator runs;
    stats::Accumulator queueLength;
};

} // namespace comm::schedule::task
