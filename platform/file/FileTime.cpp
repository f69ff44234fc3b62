/*
 * Converts Unix time to FILETIME ticks: (0, 150) gives 11644473600 × 10000000 + 1 =
 * 116444736000000001.
 */
#include "platform/file/FileTime.h"

namespace platform::file {

std::uint64_t fileTimeFromUnixTime(std::int64_t seconds, std::uint32_t nanoseconds)
{
    if (seconds < -kSecondsFrom1601To1970) {
        return 0;
    }
    const auto since1601 = static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970);
    return since1601 * 10000000u + nanoseconds / 100u;
}

}  // namespace platform::file
