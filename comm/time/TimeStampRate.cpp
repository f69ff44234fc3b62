#include "comm/time/TimeStampRate.h"

#include <limits>

namespace comm::time {

namespace {

// A later window slower than this share of the rate before makes the stamp unfit.
constexpr double kSlowestShare = 0.8;
// The share of a span that an allowance covers.
constexpr double kAllowedShare = 0.75;
// 2^64: the first count of stamps that no 64-bit allowance holds.
constexpr double kStampRange = 18446744073709551616.0;

} // namespace

void TimeStampRate::observe(int64 micros, std::uint64_t stamp)
{
    if (_unfit) return;
    if (_micros < 0) {
        _micros = micros;
        _stamp = stamp;
        return;
    }
    const int64 window = micros - _micros;
    if (window < kShortestWindow) return;
    if (stamp <= _stamp) {
        _unfit = true;
        return;
    }
    const double measured = static_cast<double>(stamp - _stamp) / static_cast<double>(window);
    if (_rate > 0 && measured < _rate * kSlowestShare) {
        _unfit = true;
        return;
    }
    _rate = measured;
    _micros = micros;
    _stamp = stamp;
}

std::uint64_t TimeStampRate::allowance(int64 span) const
{
    if (_unfit || _rate <= 0 || span <= 0) return 0;
    const double stamps = static_cast<double>(span) * _rate * kAllowedShare;
    return stamps >= kStampRange ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(stamps);
}

} // namespace comm::time
