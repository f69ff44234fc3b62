#pragma once
// Conversions between the platform's microseconds and seconds or milliseconds.
// Converting back rounds to the nearest unit (1499 us is 1 ms, 1500 us is 2 ms).

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::time {

class TimeScale
{
public:
    enum Scale : int32
    {
        kSeconds = 0,
        kMilliseconds = 1,
        kMicroseconds = 2,
    };

    // Any other scale gives the value unchanged. Results beyond the 64-bit range
    // stop at its ends.
    static int64 toMicroseconds(int64 value, int32 scale);
    // (value + half a unit) / unit, the division truncating toward zero.
    static int64 fromMicroseconds(int64 value, int32 scale);
};

// time + span, stopping at the ends of the 64-bit range, so that a far time
// stays far.
int64 addSaturated(int64 time, int64 span);

// The span from which a forward step of a time source counts as a jump: 60 s.
extern const int64 kTimeJumpThreshold;

} // namespace comm::time
