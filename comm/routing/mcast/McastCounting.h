#pragma once
// What the multicast states' counters share: the platform clock in
// milliseconds and the number of epochs skipped between two ids.

#include "comm/time/PlatformTime.h"

namespace comm::routing::mcast {

inline uint64 nowMillisecondsCount()
{
    return static_cast<uint64>(time::nowMilliseconds());
}

// The epochs between two ids that never arrived; 0 without an earlier one
// (id 0) or when the later one is not newer.
inline uint64 epochsSkipped(uint32 earlier, uint32 later)
{
    return earlier > 0 && earlier < later ? later - earlier - 1 : 0;
}

} // namespace comm::routing::mcast
