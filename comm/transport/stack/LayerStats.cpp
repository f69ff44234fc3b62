/*
 * Turns each transport layer's statistics into named collect items. The shared part comes first,
 * then the layer's own counters in a fixed order. Counter tables pair each key with a member
 * pointer, so one generic routine reads every table in order.
 */
#include "comm/transport/stack/LayerStats.h"

#include "comm/stats/CounterKeys.h"
#include "comm/stats/StatsItems.h"

namespace comm::transport::stack {

namespace {

// The order of each table is the order of the emitted keys, and a counter is collected only if it
// has an entry here.
constexpr stats::CounterKey<FramingStats> kFramingCounters[] = {
    {u"bytesRead", &FramingStats::bytesRead},
    {u"bytesWritten", &FramingStats::bytesWritten},
    {u"framesRead", &FramingStats::framesRead},
    {u"framesWritten", &FramingStats::framesWritten},
};

constexpr stats::CounterKey<KeepAliveStats> kKeepAliveCounters[] = {
    {u"activityChecks", &KeepAliveStats::activityChecks},
    {u"activityFailures", &KeepAliveStats::activityFailures},
    {u"keepAlivesSent", &KeepAliveStats::keepAlivesSent},
    {u"keepAlivesReceived", &KeepAliveStats::keepAlivesReceived},
};

constexpr stats::CounterKey<TransportMuxStats> kTransportMuxCounters[] = {
    {u"pushedUnknown", &TransportMuxStats::pushedUnknown},
    {u"notifiedUnknown", &TransportMuxStats::notifiedUnknown},
    {u"wrongPaths", &TransportMuxStats::wrongPaths},
    {u"shortPaths", &TransportMuxStats::shortPaths},
};

} // namespace

void LayerStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    // The two accumulators are emitted under prefixed names, each using the caller's options.
    stats::collectNested(items, u"pushes::", pushes, options);
    stats::collectNested(items, u"pulls::", pulls, options);
    // The drop count is added as a plain value, without the options.
    collect::addValue(items, u"drops", drops);
}

void FramingStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    // Every layer emits the shared keys before its own.
    LayerStats::collect(items, options);
    stats::collectCounters<FramingStats, uint64>(items, *this, kFramingCounters);
}

void KeepAliveStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    stats::collectCounters<KeepAliveStats, uint64>(items, *this, kKeepAliveCounters);
}

void TransportMuxStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    stats::collectCounters<TransportMuxStats, uint64>(items, *this, kTransportMuxCounters);
}

void FragmentationStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    // These two counters are 32-bit and are added one by one rather than from a table.
    collect::addValue(items, u"overSizedFrags", overSizedFrags);
    collect::addValue(items, u"overSizedPkts", overSizedPkts);
}

void ProtocolAdaptorStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    collect::addValue(items, u"pushedBytes", pushedBytes);
    collect::addValue(items, u"pulledBytes", pulledBytes);
    // Only the five timing accumulators get the millisecond divisor; the shared pushes and pulls
    // above keep the caller's options.
    const collect::CollectOptions inMilliseconds = stats::withDivisor(options, stats::kMillisecondDivisor);
    stats::collectNested(items, u"pushTime::", pushTime, inMilliseconds);
    stats::collectNested(items, u"pullTime::", pullTime, inMilliseconds);
    stats::collectNested(items, u"notifyTime::", notifyTime, inMilliseconds);
    stats::collectNested(items, u"serializeTime::", serializeTime, inMilliseconds);
    stats::collectNested(items, u"deserializeTime::", deserializeTime, inMilliseconds);
}

} // namespace comm::transport::stack
