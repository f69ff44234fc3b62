/*
 * Checks that fileTimeFromUnixTime turns a Unix time, given as seconds and nanoseconds, into a
 * count of 100-nanosecond ticks from 1601. Remainders below one tick are dropped, and times at or
 * before 1601 give zero.
 */
#include "platform/file/FileTime.h"

#include <gtest/gtest.h>

namespace platform::file {
namespace {

TEST(FileTimeTest, CountsHundredsOfNanosecondsSince1601)
{
    // Worked row: 1483239600 s is 14832396000000000 ticks, 0.5 s adds 5000000, and the 1970 offset
    // brings the total to 131277132005000000.
    struct Case {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        std::uint64_t fileTime;
    } cases[] = {
        {0, 0, 116444736000000000ull},                    // 1970-01-01
        {0, 999, 116444736000000009ull},                  // below 100 ns is dropped
        {1483239600, 500000000, 131277132005000000ull},   // 2017-01-01 03:00:00.5 UTC
        {-kSecondsFrom1601To1970, 0, 0},                  // 1601-01-01
        {-kSecondsFrom1601To1970 - 1, 0, 0},              // before 1601
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileTimeFromUnixTime(c.seconds, c.nanoseconds), c.fileTime) << c.seconds;
    }
}

}  // namespace
}  // namespace platform::file
