/*
 * The two accumulators nest under prefixed names, and the counters go in as plain values.
 */
#include "comm/schedule/queues/DispatchStats.h"

#include "comm/stats/StatsItems.h"

namespace comm::schedule::queues {

void DispatchStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    // Run times are gathered in microseconds, so the millisecond divisor lists them in
    // milliseconds; msgsReady keeps the caller's options unchanged.
    stats::collectNested(items, u"runs::", runs, stats::withDivisor(options, stats::kMillisecondDivisor));
    collect::addValue(items, u"overBudget", overBudget);
    stats::collectNested(items, u"msgsReady::", msgsReady, options);
    collect::addValue(items, u"msgsSent", msgsSent);
    collect::addValue(items, u"msgsReceived", msgsReceived);
    collect::addValue(items, u"msgsDelivered", msgsDelivered);
    collect::addValue(items, u"msgsDelayed", msgsDelayed);
}

} // namespace comm::schedule::queues
