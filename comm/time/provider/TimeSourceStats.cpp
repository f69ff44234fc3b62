/*
 * Builds the two histograms of a time provider's clock statistics and lists them, with the stall
 * state and the stall count, through the collect interface.
 */
#include "comm/time/provider/TimeSourceStats.h"

#include "comm/stats/StatsItems.h"
#include "comm/time/TimeScale.h"

namespace comm::time {

namespace {


// Helpers that turn milliseconds and seconds into the microseconds the histograms count.
int64 ms(int64 value)
{
    return TimeScale::toMicroseconds(value, TimeScale::kMilliseconds);
}

int64 s(int64 value)
{
    return TimeScale::toMicroseconds(value, TimeScale::kSeconds);
}

stats::Histogram makeStallHistogram()
{
    // Stalls span 0 to 100 s and get fine buckets up to 60 s; for example, a 150 ms stall falls
    // between the 100 ms and 200 ms bounds.
    stats::Histogram histogram(0, s(100));
    for (int64 bound : {ms(10), ms(20), ms(50), ms(100), ms(200), ms(500), s(1), s(2), s(5), s(10), s(30), s(60)}) {
        histogram.split(bound);
    }
    return histogram;
}

stats::Histogram makeJumpHistogram()
{
    // Jumps span 60 s to one hour; the bounds in the list are seconds, turned into microseconds by
    // each call.
    stats::Histogram histogram(s(60), s(3600));
    for (int64 bound : {120, 200, 300, 400, 500, 600, 1000, 2000, 3000}) histogram.split(s(bound));
    return histogram;
}

} // namespace

TimeSourceStats::TimeSourceStats() : stallDeltas(makeStallHistogram()), jumpDeltas(makeJumpHistogram()) {}

void TimeSourceStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    collect::addValue(items, u"stalled", stalled);
    collect::addValue(items, u"stalls", stalls);
    // Only the histograms get divisor 1000, which lists their microseconds as milliseconds;
    // stalled and stalls are listed as they are.
    const collect::CollectOptions inMilliseconds = stats::withDivisor(options, stats::kMillisecondDivisor);
    stats::collectNested(items, u"stallDeltas::", stallDeltas, inMilliseconds);
    stats::collectNested(items, u"jumpDeltas::", jumpDeltas, inMilliseconds);
}

} // namespace comm::time
