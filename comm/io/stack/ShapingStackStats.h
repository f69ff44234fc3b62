#pragma once
// The statistics of the shaping layer. It has the layers' common part but lists
// only its own bytes and connects; three further counters of the layer are reset
// with the rest but not listed. The shaping stack of the transport names this
// record as its Stats.

#include <array>

#include "comm/transport/stack/LayerStats.h"

namespace comm::io::stack {

class ShapingStackStats final : public transport::stack::LayerStats
{
public:
    // "bytesRead", "bytesWritten", "connects".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void reset() override { *this = ShapingStackStats(); }

    uint64 bytesRead = 0;
    uint64 bytesWritten = 0;
    uint64 connects = 0;
    std::array<uint64, 3> unlistedCounters{};
};

} // namespace comm::io::stack
