/*
 * Tests QvTime against faked platform sources. Epoch counts come from the system file time, and
 * HTTP dates are formatted in English whatever the locale. A local HTTP date ends in the TZ zone
 * abbreviation of that moment. Monotonic microseconds come from the performance counter, or from
 * the tick count when there is none or the platform calls for it; TearDown removes every override
 * so no state leaks into the next test.
 */
#include "runtime/Shared/Time/QvTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <time.h>

#include "platform/time/Clocks.h"
#include "runtime/Code/QvPlatform.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "platform/system/OsVersion.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace {

// 2017-03-02 14:05:09.250 UTC.
constexpr uint64 kMarch2017 = 131329371092500000ull;
// 2017-07-01 12:00:00 UTC.
constexpr uint64 kJuly2017 = 131433840000000000ull;

class QvTimeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Each fake source is cleared and the cached version info reset; tzset then reads TZ as
        // restored when the test's ScopedEnvironmentVariable ended.
        platform::time::setSystemTimeSourceForTesting(nullptr);
        platform::time::setTickSourceForTesting(nullptr);
        platform::time::setPerformanceCounterSourceForTesting(nullptr, 0);
        platform::system::setVersionSourceForTesting(nullptr);
        platform::system::setNativeProcessorArchitectureForTesting(std::nullopt);
        QvPlatform::resetVersionInfoForTesting();
        ::tzset();
    }

    static void setNow(uint64 fileTime)
    {
        platform::time::setSystemTimeSourceForTesting([fileTime] { return fileTime; });
    }
};

TEST_F(QvTimeTest, EpochCountsStartIn1970)
{
    setNow(platform::time::kFileTimeOfUnixEpoch);
    EXPECT_EQ(QvTime::getEpochSeconds(), 0u);
    EXPECT_EQ(QvTime::getEpochMicroseconds(), 0u);

    setNow(kMarch2017);
    // March 2017 lies 1488463509 s and 250 ms after 1970; the millisecond and second counts are
    // that value truncated.
    EXPECT_EQ(QvTime::getEpochMicroseconds(), 1488463509250000u);
    EXPECT_EQ(QvTime::getEpochMilliseconds(), 1488463509250u);
    EXPECT_EQ(QvTime::getEpochSeconds(), 1488463509u);
}

TEST_F(QvTimeTest, HttpDateIsEnglishInEveryLocale)
{
    setNow(kMarch2017);
    QvString text(u"stale");
    EXPECT_EQ(QvTime::formatHttpDate(text, false).getCode(), QvError::eNoError);
    EXPECT_EQ(text, u"Thu, 02 Mar 2017 14:05:09 GMT");

    // A non-English process locale changes nothing.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    qvtest::ScopedEnvironmentVariable lang("LANG", "de_DE.UTF-8");
    QvTime::formatHttpDate(text, false);
    EXPECT_EQ(text, u"Thu, 02 Mar 2017 14:05:09 GMT");
    // setlocale returns null when the locale is not installed, and then there is nothing to undo.
    if (german != nullptr) std::setlocale(LC_ALL, "C");
}

TEST_F(QvTimeTest, LocalHttpDateEndsWithTheZoneNameOfTheMoment)
{
    // A POSIX TZ rule: CET is one hour east, with CEST from the last Sunday of March until 03:00
    // on the last Sunday of October.
    qvtest::ScopedEnvironmentVariable zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ::tzset();
    QvString text;

    setNow(kMarch2017);
    QvTime::formatHttpDate(text, true);
    // 2 March is before the switch, so 14:05 UTC plus one hour.
    EXPECT_EQ(text, u"Thu, 02 Mar 2017 15:05:09 CET");

    setNow(kJuly2017);
    QvTime::formatHttpDate(text, true);
    // 1 July is summer time, so 12:00 UTC plus two hours.
    EXPECT_EQ(text, u"Sat, 01 Jul 2017 14:00:00 CEST");
}

TEST_F(QvTimeTest, MonotonicMicrosecondsComeFromThePerformanceCounter)
{
    platform::time::setPerformanceCounterSourceForTesting([](int64& counter) {
        counter = 3 * 3579545 + 1000;
        return true;
    }, 3579545);
    // 3 s plus 1000 counts of 3579545 per second: 279 us (rounded down).
    EXPECT_EQ(QvTime::getMonotonicMicroseconds(), 3000279u);

    // A huge counter does not overflow.
    platform::time::setPerformanceCounterSourceForTesting([](int64& counter) {
        counter = INT64_C(9000000000000000000);
        return true;
    }, 1000000000);
    // 9e18 counts at 1e9 per second is 9e15 µs; the count times a million would not fit in 64
    // bits.
    EXPECT_EQ(QvTime::getMonotonicMicroseconds(), UINT64_C(9000000000000000));

    // Nanoseconds, as the real counter counts: rounded down to whole microseconds.
    platform::time::setPerformanceCounterSourceForTesting([](int64& counter) {
        counter = INT64_C(1234567891);
        return true;
    }, 1000000000);
    EXPECT_EQ(QvTime::getMonotonicMicroseconds(), 1234567u);

    // Without a counter: the tick count in microseconds.
    platform::time::setTickSourceForTesting([] { return 0xFFFFFFFFu; });
    platform::time::setPerformanceCounterSourceForTesting([](int64&) { return false; }, 1000);
    // 0xFFFFFFFF ms times 1000 is worked out in 64 bits, with no wrap.
    EXPECT_EQ(QvTime::getMonotonicMicroseconds(), UINT64_C(0xFFFFFFFF) * 1000);
}

TEST_F(QvTimeTest, Server2003OnX64UsesTheTickCount)
{
    // Fakes version 5.2 of the NT platform as a server on an AMD64 native processor; the cached
    // version info is reset so QvPlatform reads these fakes.
    platform::system::setVersionSourceForTesting([](platform::system::OsVersionInfo& info, bool) {
        info.platformId = platform::system::kPlatformNT;
        info.majorVersion = 5;
        info.minorVersion = 2;
        info.productType = platform::system::kProductServer;
        return true;
    });
    platform::system::setNativeProcessorArchitectureForTesting(platform::system::kProcessorAmd64);
    QvPlatform::resetVersionInfoForTesting();
    platform::time::setTickSourceForTesting([] { return 42u; });
    // Under these fakes the tick count is used, so 42 ticks give 42000 µs.
    EXPECT_EQ(QvTime::getMonotonicMicroseconds(), 42000u);
}

} // namespace
