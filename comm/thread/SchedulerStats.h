#pragma once
// The statistics of a task scheduler: its thread's waits, a histogram of
// iteration times (0 to the range given in milliseconds, 1000 ms by default,
// split at 10, 20, 30, 40, 50, 60, 80, 100 and 200 ms), the last 50 long
// iterations, idle runs and scheduled tasks. Durations are microseconds.

#include "comm/stats/Histogram.h"
#include "comm/stats/TimeSeries.h"
#include "comm/thread/IdleStats.h"

namespace comm::schedule {

class SchedulerStats : public IdleStats
{
public:
    explicit SchedulerStats(int64 rangeMs = 0);

    // The IdleStats keys, "runs::" and "longRuns::" (in milliseconds), "idleRuns",
    // "tasksScheduled".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void merge(const SchedulerStats& other);

    stats::Histogram runs;
    stats::TimeSeries longRuns;
    uint64 tasksScheduled = 0;
    uint64 idleRuns = 0;
};

} // namespace comm::schedule
