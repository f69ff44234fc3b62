#pragma once
// The statistics of the pull schedule: the task-schedule statistics, monitored
// sessions, spurious tasks, full and partial pulls and the priorities pulled
// (uniform bins from 1 to 10).

#include "comm/schedule/task/ScheduleStats.h"
#include "comm/stats/Histogram.h"

namespace comm::io::schedule {

class PullScheduleStats : public comm::schedule::task::ScheduleStats
{
public:
    PullScheduleStats();

    // The ScheduleStats keys, "monitoredSessions", "spuriousTasks", "fullPulls",
    // "partialPulls", "priorities::".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void merge(const PullScheduleStats& other);

    uint64 monitoredSessions = 0;
    uint64 spuriousTasks = 0;
    uint64 fullPulls = 0;
    uint64 partialPulls = 0;
    comm::stats::Histogram priorities;
};

} // namespace comm::io::schedule
