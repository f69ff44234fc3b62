#include "comm/transport/stack/LayerStats.h"

#include "comm/stats/StatsItems.h"

namespace comm::transport::stack {

void LayerStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    stats::collectNested(items, u"pushes::", pushes, options);
    stats::collectNested(items, u"pulls::", pulls, options);
    collect::addValue(items, u"drops", drops);
}

void FramingStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    collect::addValue(items, u"bytesRead", bytesRead);
    collect::addValue(items, u"bytesWritten", bytesWritten);
    collect::addValue(items, u"framesRead", framesRead);
    collect::addValue(items, u"framesWritten", framesWritten);
}

void KeepAliveStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    collect::addValue(items, u"activityChecks", activityChecks);
    collect::addValue(items, u"activityFailures", activityFailures);
    collect::addValue(items, u"keepAlivesSent", keepAlivesSent);
    collect::addValue(items, u"keepAlivesReceived", keepAlivesReceived);
}

void TransportMuxStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    collect::addValue(items, u"pushedUnknown", pushedUnknown);
    collect::addValue(items, u"notifiedUnknown", notifiedUnknown);
    collect::addValue(items, u"wrongPaths", wrongPaths);
    collect::addValue(items, u"shortPaths", shortPaths);
}

void FragmentationStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    collect::addValue(items, u"overSizedFrags", overSizedFrags);
    collect::addValue(items, u"overSizedPkts", overSizedPkts);
}

void ProtocolAdaptorStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    LayerStats::collect(items, options);
    collect::addValue(items, u"pushedBytes", pushedBytes);
    collect::addValue(items, u"pulledBytes", pulledBytes);
    const collect::CollectOptions inMilliseconds = stats::withDivisor(options, stats::kMillisecondDivisor);
    stats::collectNested(items, u"pushTime::", pushTime, inMilliseconds);
    stats::collectNested(items, u"pullTime::", pullTime, inMilliseconds);
    stats::collectNested(items, u"notifyTime::", notifyTime, inMilliseconds);
    stats::collectNested(items, u"serializeTime::", serializeTime, inMilliseconds);
    stats::collectNested(items, u"deserializeTime::", deserializeTime, inMilliseconds);
}

} // namespace comm::transport::stack
