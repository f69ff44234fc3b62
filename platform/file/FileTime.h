#pragma once
// FILETIME values: 100-nanosecond units since 1601-01-01 00:00 UTC.

#include <cstdint>

namespace platform::file {

// Seconds between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

// A Unix time (seconds and nanoseconds since 1970) as a FILETIME value; times
// before 1601 give 0.
std::uint64_t fileTimeFromUnixTime(std::int64_t seconds, std::uint32_t nanoseconds);

}  // namespace platform::file
