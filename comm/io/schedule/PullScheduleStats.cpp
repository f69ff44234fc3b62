/*
 * Reports and merges the pull schedule's statistics. Both collect and merge go in the same order:
 * the base schedule statistics, then the four counters in the key table, then the priority
 * histogram under the "priorities::" prefix.
 */
#include "comm/io/schedule/PullScheduleStats.h"

#include "comm/stats/CounterKeys.h"
#include "comm/stats/StatsItems.h"

namespace comm::io::schedule {

namespace {

using Key = comm::stats::CounterKey<PullScheduleStats>;

// Both collect and merge are driven by this one table. A counter listed here is reported and
// summed alike; a field left out is neither.
constexpr Key kPullCounters[] = {
    {u"monitoredSessions", &PullScheduleStats::monitoredSessions},
    {u"spuriousTasks", &PullScheduleStats::spuriousTasks},
    {u"fullPulls", &PullScheduleStats::fullPulls},
    {u"partialPulls", &PullScheduleStats::partialPulls},
};

} // namespace

// The histogram spans the priorities 1 to 10, the same range SessionPriorityQueues::push accepts.
PullScheduleStats::PullScheduleStats() : priorities(1, 10, 1) {}

void PullScheduleStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    ScheduleStats::collect(items, options);
    comm::stats::collectCounters<PullScheduleStats, uint64>(items, *this, kPullCounters);
    comm::stats::collectNested(items, u"priorities::", priorities, options);
}

void PullScheduleStats::merge(const PullScheduleStats& other)
{
    ScheduleStats::merge(other);
    comm::stats::addCounters<PullScheduleStats, uint64>(*this, other, kPullCounters);
    priorities.merge(other.priorities);
}

} // namespace comm::io::schedule
