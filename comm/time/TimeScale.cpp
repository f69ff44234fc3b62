/*
 * Converts between microseconds and coarser units with saturating arithmetic, and derives the
 * 60-second jump threshold from it.
 */
#include "comm/time/TimeScale.h"

#include <limits>

namespace comm::time {

namespace {

int64 unitOf(int32 scale)
{
    switch (scale) {
    case TimeScale::kSeconds: return 1000000;
    case TimeScale::kMilliseconds: return 1000;
    default: return 1;
    }
}

} // namespace

int64 TimeScale::toMicroseconds(int64 value, int32 scale)
{
    int64 result = 0;
    // Every unit is positive, so the sign of value picks the end an overflowing product stops at.
    if (__builtin_mul_overflow(value, unitOf(scale), &result)) {
        return value < 0 ? std::numeric_limits<int64>::min() : std::numeric_limits<int64>::max();
    }
    return result;
}

int64 TimeScale::fromMicroseconds(int64 value, int32 scale)
{
    const int64 unit = unitOf(scale);
    if (unit == 1) return value;
    // Half a unit rounds to nearest: 1500 us gives 2000 / 1000 = 2 ms, while -1500 us gives -1000
    // / 1000 = -1 ms.
    return addSaturated(value, unit / 2) / unit;
}

int64 addSaturated(int64 time, int64 span)
{
    int64 sum = 0;
    if (__builtin_add_overflow(time, span, &sum)) {
        // A sum can overflow only in the direction of span's sign.
        return span < 0 ? std::numeric_limits<int64>::min() : std::numeric_limits<int64>::max();
    }
    return sum;
}

const int64 kTimeJumpThreshold = TimeScale::toMicroseconds(60, TimeScale::kSeconds);

} // namespace comm::time
