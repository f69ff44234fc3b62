#pragma once
// The counters of a multicast receiving state; the two times are milliseconds
// of the platform clock.

#include "comm/stats/IStats.h"

namespace comm::routing::mcast {

class DeliveryStats : public stats::IStats
{
public:
    // The counters under their own names, in the order below.
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint64 pushedEpochs = 0;
    uint64 pushedDeltas = 0;
    uint64 pushedSkipped = 0;
    uint64 pushedPackets = 0;
    uint64 pulledEpochs = 0;
    uint64 pulledDeltas = 0;
    uint64 pulledSkipped = 0;
    uint64 pulledPackets = 0;
    uint64 lastCommitted = 0;
    uint64 lastFulfilled = 0;
    uint64 deadlocks = 0;
    // Held packets dropped to keep within the state's bound.
    uint64 droppedPackets = 0;
};

} // namespace comm::routing::mcast
