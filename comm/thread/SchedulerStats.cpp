/*
 * Builds a scheduler's statistics around a run-time histogram whose millisecond bounds are
 * converted to microseconds. It lists the nested histogram and series scaled back to milliseconds.
 * It merges another record on top of the idle figures.
 */
#include "comm/thread/SchedulerStats.h"

#include "comm/stats/StatsItems.h"
#include "comm/time/TimeScale.h"

namespace comm::schedule {

namespace {

constexpr int64 kDefaultRangeMs = 1000;
constexpr uint32 kLongRunCapacity = 50;

stats::Histogram makeRunHistogram(int64 rangeMs)
{
    const auto us = [](int64 ms) { return time::TimeScale::toMicroseconds(ms, time::TimeScale::kMilliseconds); };
    // A range of 0 or less falls back to 1000 ms. For example, the default argument 0 gives a
    // histogram from 0 to 1000000 us.
    stats::Histogram histogram(0, us(rangeMs > 0 ? rangeMs : kDefaultRangeMs));
    // Each split adds a bucket boundary in microseconds; for example, 10 ms becomes 10000 us.
    for (int64 bound : {10, 20, 30, 40, 50, 60, 80, 100, 200}) histogram.split(us(bound));
    return histogram;
}

} // namespace

SchedulerStats::SchedulerStats(int64 rangeMs) : runs(makeRunHistogram(rangeMs)), longRuns(kLongRunCapacity) {}

void SchedulerStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    IdleStats::collect(items, options);
    // Only the nested structures get the millisecond divisor, since they hold microseconds. The
    // plain counters are listed as they are.
    const collect::CollectOptions inMilliseconds = stats::withDivisor(options, stats::kMillisecondDivisor);
    stats::collectNested(items, u"runs::", runs, inMilliseconds);
    stats::collectNested(items, u"longRuns::", longRuns, inMilliseconds);
    collect::addValue(items, u"idleRuns", idleRuns);
    collect::addValue(items, u"tasksScheduled", tasksScheduled);
}

void SchedulerStats::merge(const SchedulerStats& other)
{
    IdleStats::merge(other);
    // The histogram and series combine through their own merge, while the counters simply add.
    runs.merge(other.runs);
    longRuns.merge(other.longRuns);
    tasksScheduled += other.tasksScheduled;
    idleRuns += other.idleRuns;
}

} // namespace comm::schedule
