#pragma once
// The part every transport layer's statistics share: pushes and pulls through
// the layer (their samples are given by the layers) and dropped packets. The
// layer records list it first, then their own counters.

#include "comm/stats/Accumulator.h"
#include "comm/stats/IStats.h"

namespace comm::transport::stack {

class LayerStats : public stats::IStats
{
public:
    // "pushes::", "pulls::", "drops".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    // Sets every counter and nested value back to zero.
    virtual void reset() = 0;

    stats::Accumulator pushes;
    stats::Accumulator pulls;
    uint64 drops = 0;
};

class FlowControlStats final : public LayerStats
{
public:
    void reset() override { *this = FlowControlStats(); }
};

class FramingStats final : public LayerStats
{
public:
    // The common keys, "bytesRead", "bytesWritten", "framesRead", "framesWritten".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void reset() override { *this = FramingStats(); }

    uint64 bytesRead = 0;
    uint64 bytesWritten = 0;
    uint64 framesRead = 0;
    uint64 framesWritten = 0;
};

class KeepAliveStats final : public LayerStats
{
public:
    // The common keys, "activityChecks", "activityFailures", "keepAlivesSent",
    // "keepAlivesReceived".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void reset() override { *this = KeepAliveStats(); }

    uint64 activityChecks = 0;
    uint64 activityFailures = 0;
    uint64 keepAlivesSent = 0;
    uint64 keepAlivesReceived = 0;
};

class TransportMuxStats final : public LayerStats
{
public:
    // The common keys, "pushedUnknown", "notifiedUnknown", "wrongPaths", "shortPaths".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void reset() override { *this = TransportMuxStats(); }

    uint64 pushedUnknown = 0;
    uint64 notifiedUnknown = 0;
    uint64 wrongPaths = 0;
    uint64 shortPaths = 0;
};

class FragmentationStats final : public LayerStats
{
public:
    // The common keys, "overSizedFrags", "overSizedPkts".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void reset() override { *this = FragmentationStats(); }

    uint32 overSizedFrags = 0;
    uint32 overSizedPkts = 0;
};

class ProtocolAdaptorStats final : public LayerStats
{
public:
    // The common keys, "pushedBytes", "pulledBytes", then "pushTime::", "pullTime::",
    // "notifyTime::", "serializeTime::", "deserializeTime::" in milliseconds.
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void reset() override { *this = ProtocolAdaptorStats(); }

    uint64 pushedBytes = 0;
    uint64 pulledBytes = 0;
    stats::Accumulator pushTime;
    stats::Accumulator pullTime;
    stats::Accumulator notifyTime;
    stats::Accumulator serializeTime;
    stats::Accumulator deserializeTime;
};

} // namespace comm::transport::stack
