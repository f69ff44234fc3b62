#pragma once
// The rate of the processor's time-stamp counter against the monotonic clock,
// measured from pairs of readings (clock microseconds, stamp) taken far apart.
// A check that only needs to know that a span has surely not passed yet can
// then read the stamp, which costs well under half a clock reading.
//
// A stamp that runs back, or more slowly than four fifths of the rate measured
// before (a counter that stops or slows with the processor, or a thread moved
// to a processor whose counter lags), makes the rate unfit for good: every
// check then reads the clock.

#include <cstdint>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::time {

class TimeStampRate
{
public:
    // The shortest span, in clock microseconds, between two pairs that measure a rate.
    static constexpr int64 kShortestWindow = 10000;

    // Takes a pair read at one moment. A pair closer than kShortestWindow to
    // the one before is ignored.
    void observe(int64 micros, std::uint64_t stamp);
    bool isUnfit() const { return _unfit; }
    // Stamps per microsecond; 0 while unknown or unfit.
    double stampsPerMicrosecond() const { return _unfit ? 0 : _rate; }
    // A number of stamps that surely takes less than span microseconds: three
    // quarters of span at the rate, which leaves room for a measured rate a
    // third too high (at most the largest count); 0 while the rate is unknown
    // or unfit, or span is not positive.
    std::uint64_t allowance(int64 span) const;

private:
    int64 _micros = -1;   // the pair the next window starts at; -1 before the first
    std::uint64_t _stamp = 0;
    double _rate = 0;
    bool _unfit = false;
};

} // namespace comm::time
