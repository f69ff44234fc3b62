#include "comm/io/schedule/PullScheduleStats.h"

#include "comm/stats/StatsItems.h"

namespace comm::io::schedule {

PullScheduleStats::PullScheduleStats() : priorities(1, 10, 1) {}

void PullScheduleStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    ScheduleStats::collect(items, options);
    collect::addValue(items, u"monitoredSessions", monitoredSessions);
    collect::addValue(items, u"spuriousTasks", spuriousTasks);
    collect::addValue(items, u"fullPulls", fullPulls);
    collect::addValue(items, u"partialPulls", partialPulls);
    comm::stats::collectNested(items, u"priorities::", priorities, options);
}

void PullScheduleStats::merge(const PullScheduleStats& other)
{
    ScheduleStats::merge(other);
    monitoredSessions += other.monitoredSessions;
    spuriousTasks += other.spuriousTasks;
    fullPulls += other.fullPulls;
    partialPulls += other.partialPulls;
    priorities.merge(other.priorities);
}

} // namespace comm::io::schedule
