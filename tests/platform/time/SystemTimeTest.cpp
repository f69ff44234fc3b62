/*
 * Checks fileTimeToSystemTime on known moments and its refusal of values past the calendar, and
 * checks currentLocalTime under a fixed TZ rule, fed by a replaced system-time source, for the
 * local fields, the zone abbreviation and the daylight flag.
 */
#include "platform/time/Clocks.h"
#include "platform/time/SystemTime.h"

#include <gtest/gtest.h>

#include <time.h>

#include "tests/support/ScopedEnvironmentVariable.h"

namespace platform::time {
namespace {

// A file time and the parts it must give, in order year, month, dayOfWeek, day, hour, minute,
// second, milliseconds.
struct CalendarCase
{
    std::uint64_t fileTime;
    SystemTime expected;
};

TEST(SystemTimeTest, FileTimesBecomeTheirCalendarParts)
{
    // 0 is Monday 1601-01-01, with dayOfWeek 1 and Sunday as 0; the extra 1234567 units are
    // 123.4567 ms and truncate to 123; the largest signed value is the last accepted moment.
    const CalendarCase cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {kFileTimeOfUnixEpoch, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {131329371090000000ull + 1234567, {2017, 3, 4, 2, 14, 5, 9, 123}},
        {125963423990000000ull, {2000, 2, 2, 29, 23, 59, 59, 0}},
        {0x7FFFFFFFFFFFFFFFull, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const CalendarCase& test : cases) {
        SCOPED_TRACE(test.fileTime);
        SystemTime time;
        ASSERT_TRUE(fileTimeToSystemTime(test.fileTime, time));
        EXPECT_EQ(time.year, test.expected.year);
        EXPECT_EQ(time.month, test.expected.month);
        EXPECT_EQ(time.dayOfWeek, test.expected.dayOfWeek);
        EXPECT_EQ(time.day, test.expected.day);
        EXPECT_EQ(time.hour, test.expected.hour);
        EXPECT_EQ(time.minute, test.expected.minute);
        EXPECT_EQ(time.second, test.expected.second);
        EXPECT_EQ(time.milliseconds, test.expected.milliseconds);
    }
}

TEST(SystemTimeTest, FileTimesBeyondTheCalendarAreRefused)
{
    SystemTime time;
    time.year = 1234;
    // Any value with the top bit set is refused, and the output keeps its old year.
    EXPECT_FALSE(fileTimeToSystemTime(0x8000000000000000ull, time));
    EXPECT_FALSE(fileTimeToSystemTime(~0ull, time));
    EXPECT_EQ(time.year, 1234);
}

class LocalTimeTest : public ::testing::Test
{
protected:
    // Restores the real clock and reads TZ again after the scoped variable has been put back, so
    // later tests see the original zone.
    void TearDown() override
    {
        setSystemTimeSourceForTesting(nullptr);
        ::tzset();
    }
};

TEST_F(LocalTimeTest, LocalTimeCarriesTheZoneNameOfItsMoment)
{
    // The POSIX rule puts CET at UTC+1 and CEST at UTC+2 from the last Sunday of March to the last
    // Sunday of October.
    qvtest::ScopedEnvironmentVariable zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ::tzset();

    // 2017-07-01 12:00:00 UTC: summer time.
    setSystemTimeSourceForTesting([] { return 131433840000000000ull; });
    LocalTime summer = currentLocalTime();
    // 12:00 UTC plus two hours of summer time.
    EXPECT_EQ(summer.time.hour, 14);
    EXPECT_EQ(summer.zoneName, "CEST");
    EXPECT_TRUE(summer.isDaylightTime);

    // 2017-03-02 14:05:09 UTC: winter time.
    setSystemTimeSourceForTesting([] { return 131329371090000000ull; });
    LocalTime winter = currentLocalTime();
    // 14:05 UTC plus one hour; dayOfWeek 4 is Thursday.
    EXPECT_EQ(winter.time.hour, 15);
    EXPECT_EQ(winter.time.minute, 5);
    EXPECT_EQ(winter.time.dayOfWeek, 4);
    EXPECT_EQ(winter.zoneName, "CET");
    EXPECT_FALSE(winter.isDaylightTime);

    // The same replaced source drives currentSystemTime, which stays in UTC.
    const SystemTime utc = currentSystemTime();
    EXPECT_EQ(utc.hour, 14);
    EXPECT_EQ(utc.day, 2);
}

} // namespace
} // namespace platform::time
