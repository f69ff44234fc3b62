#pragma once
// The clock statistics of a time provider: whether the last reading stalled (the
// clock stood still where a span was asked, or went back), how often readings
// started to stall, and histograms of the backward steps and of the forward
// jumps of at least 60 s, both in microseconds and listed in milliseconds.

#include "comm/stats/Histogram.h"
#include "comm/stats/IStats.h"

namespace comm::time {

class TimeSourceStats final : public stats::IStats
{
public:
    TimeSourceStats();

    // "stalled", "stalls", "stallDeltas::", "jumpDeltas::" (the histograms with
    // divisor 1000).
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint8 stalled = 0;
    uint64 stalls = 0;
    stats::Histogram stallDeltas;
    stats::Histogram jumpDeltas;
};

} // namespace comm::time
