/*
 * Lists and sums a schedule's statistics. The eight counters are driven by one table of name and
 * member pairs, so collect and merge walk the same fields.
 */
#include "comm/schedule/task/ScheduleStats.h"

#include "comm/stats/CounterKeys.h"
#include "comm/stats/StatsItems.h"

namespace comm::schedule::task {

namespace {

using Key = stats::CounterKey<ScheduleStats>;

// A counter added to ScheduleStats needs a row here, or it is neither collected nor merged.
constexpr Key kScheduleCounters[] = {
    {u"tasksAdded", &ScheduleStats::tasksAdded},         {u"tasksSelected", &ScheduleStats::tasksSelected},
    {u"tasksExecuted", &ScheduleStats::tasksExecuted},   {u"tasksRemaining", &ScheduleStats::tasksRemaining},
    {u"tasksDeferred", &ScheduleStats::tasksDeferred},   {u"runAgain", &ScheduleStats::runAgain},
    {u"runEarly", &ScheduleStats::runEarly},             {u"overBudget", &ScheduleStats::overBudget},
};

} // namespace

void ScheduleStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    stats::collectCounters<ScheduleStats, uint64>(items, *this, kScheduleCounters);
    // Run durations are kept in microseconds and listed with a millisecond divisor. Queue lengths
    // use the caller's options unchanged.
    stats::collectNested(items, u"runs::", runs, stats::withDivisor(options, stats::kMillisecondDivisor));
    stats::collectNested(items, u"queueLength::", queueLength, options);
}

void ScheduleStats::merge(const ScheduleStats& other)
{
    stats::addCounters<ScheduleStats, uint64>(*this, other, kScheduleCounters);
    runs.merge(other.runs);
    queueLength.merge(other.queueLength);
}

} // namespace comm::schedule::task
