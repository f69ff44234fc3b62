#pragma once
// The clocks of the Win32 API over the Linux clocks:
//   - GetTickCount: CLOCK_MONOTONIC in milliseconds, as a 32-bit count that wraps
//     after 49.7 days, as the Windows tick count does;
//   - GetSystemTimeAsFileTime: CLOCK_REALTIME as a FILETIME (100-ns units since
//     1601-01-01 UTC);
//   - QueryPerformanceCounter/QueryPerformanceFrequency: CLOCK_MONOTONIC in
//     nanoseconds, at a frequency of 1000000000.
// Each has a replaceable source so that tests choose the time; a source replaced
// while other threads read the clock is seen by them at their next call.

#include <cstdint>
#include <functional>

namespace platform::time {

// 100-ns units from 1601-01-01 to 1970-01-01.
inline constexpr std::uint64_t kFileTimeOfUnixEpoch = 116444736000000000ull;

std::uint32_t tickCount();
std::uint64_t systemTimeAsFileTime();
// Both answer true: the Linux monotonic clock is always there.
bool queryPerformanceCounter(std::int64_t& counter);
bool queryPerformanceFrequency(std::int64_t& frequency);
// The monotonic clock in nanoseconds, which queryPerformanceCounter answers at
// frequency 10^9 when no test source replaces it; false while one does.
bool queryRealPerformanceCounter(std::int64_t& nanoseconds);
// Whether the performance counter is the monotonic clock (no test source replaces it).
bool performanceCounterIsReal();

// Replace a source (null: the real clock again).
void setTickSourceForTesting(std::function<std::uint32_t()> source);
void setSystemTimeSourceForTesting(std::function<std::uint64_t()> source);
// The source answers the counter, or nothing for a failing QueryPerformanceCounter;
// the frequency that goes with it is given beside it (0: the call fails).
void setPerformanceCounterSourceForTesting(std::function<bool(std::int64_t&)> source,
                                           std::int64_t frequency);

}  // namespace platform::time
