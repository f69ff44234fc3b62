#include "comm/time/TimeStampDeadline.h"

#include "comm/time/TimeStampRate.h"
#include "runtime/Shared/Time/QvTime.h"

#ifdef QV_TIME_STAMP_COUNTER
#include <cpuid.h>
#endif

namespace comm::time {

namespace {

// Stamps between two pairs that measure the rate: about a tenth of a second
// at the rates of current processors, so that a pair costs nothing per turn.
constexpr std::uint64_t kPairSpacing = std::uint64_t{1} << 28;
// A pair whose stamps before and after the clock reading lie further apart
// than this (the thread was interrupted between them) is not taken.
constexpr std::uint64_t kPairJitter = std::uint64_t{1} << 14;

// Whether the processor says its stamp runs at one constant rate in every
// power state ("invariant"), the rate that a measurement can hold on to.
bool stampRunsConstantly()
{
#ifdef QV_TIME_STAMP_COUNTER
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0x80000000, nullptr) < 0x80000007) return false;
    __get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx);
    return (edx & (1u << 8)) != 0;
#else
    return false;
#endif
}

struct ThreadStampRate
{
    TimeStampRate rate;
    std::uint64_t lastPair = 0;
    bool paired = false;
    bool pinned = false;   // a rate set by a test: no pairs are taken
};

thread_local ThreadStampRate threadRate;

// Takes a pair of readings when the last one is old enough.
void measure(ThreadStampRate& state, std::uint64_t now)
{
    if (state.pinned || (state.paired && now - state.lastPair < kPairSpacing)) return;
    const std::uint64_t before = TimeStampDeadline::readTimeStamp();
    const auto micros = static_cast<int64>(QvTime::getMonotonicMicroseconds());
    const std::uint64_t after = TimeStampDeadline::readTimeStamp();
    if (after < before || after - before > kPairJitter) return;
    state.rate.observe(micros, before + (after - before) / 2);
    state.lastPair = after;
    state.paired = true;
}

} // namespace

bool TimeStampDeadline::canBeSure()
{
    static const bool usable = stampRunsConstantly();
    return usable;
}

void TimeStampDeadline::arm(int64 span)
{
    _allowance = 0;
    if (span <= 0 || !canBeSure()) return;
    ThreadStampRate& state = threadRate;
    _start = readTimeStamp();
    measure(state, _start);
    _allowance = state.rate.allowance(span);
}

void TimeStampDeadline::setThreadRateForTesting(double stampsPerMicrosecond)
{
    threadRate = ThreadStampRate{};
    if (stampsPerMicrosecond <= 0) return;
    threadRate.rate.observe(0, 1);
    threadRate.rate.observe(TimeStampRate::kShortestWindow,
                            1 + static_cast<std::uint64_t>(stampsPerMicrosecond * TimeStampRate::kShortestWindow));
    threadRate.pinned = true;
}

} // namespace comm::time
