#pragma once
// The counters of a multicast stream state; lastActivity is milliseconds of the
// platform clock.

#include "comm/stats/IStats.h"

namespace comm::routing::mcast {

class StreamStats : public stats::IStats
{
public:
    // The counters under their own names, in the order below.
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint64 pushedEpochs = 0;
    uint64 missedEpochs = 0;
    uint64 skippedEpochs = 0;
    uint64 dupEpochs = 0;
    uint64 pushedPackets = 0;
    uint64 dupPackets = 0;
    uint64 deletedPackets = 0;
    uint64 deadlocks = 0;
    uint64 lastActivity = 0;
};

} // namespace comm::routing::mcast
