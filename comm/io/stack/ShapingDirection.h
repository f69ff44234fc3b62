#pragma once
// The traffic-shaping settings of one direction of a session: its priority, the
// bandwidths and grant, whether it is bursty or stealthy, and the bandwidth list
// the shaping policy reads (it accepts at most one entry). Three process-wide
// defaults exist: A upstream, B downstream, C upstream and stealthy at priority 3.

#include <vector>

#include "comm/collect/CollectItems.h"

namespace comm::io::stack {

struct ShapingDirection
{
    // The seven items under "upstream::" or "downstream::" (by the direction flag).
    void collect(collect::CollectItems& items) const;

    int32 reserved = 0; // kept for the shaping layer, not dumped
    int32 direction = 0; // 0 upstream, 1 downstream
    uint32 priority = 0;
    uint32 minBandwidth = 0;
    uint32 maxBandwidth = 0;
    uint32 minGrant = 0;
    uint32 demand = 0;
    uint8 isBursty = 0;
    uint8 isStealthy = 0;
    std::vector<int32> bandwidths;

    static const ShapingDirection& defaultA();
    static const ShapingDirection& defaultB();
    static const ShapingDirection& defaultC();
};

} // namespace comm::io::stack
