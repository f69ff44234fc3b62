#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "comm/time/TimeStampRate.h"

namespace {

using comm::time::TimeStampRate;

constexpr int64 kWindow = TimeStampRate::kShortestWindow;
constexpr std::uint64_t kStart = 5000000;

// Two pairs one window apart at 2000 stamps per microsecond.
TimeStampRate measuredAt2000()
{
    TimeStampRate rate;
    rate.observe(1000, kStart);
    rate.observe(1000 + kWindow, kStart + 2000 * kWindow);
    return rate;
}

TEST(TimeStampRateTest, UnknownUntilTwoPairsAWindowApart)
{
    TimeStampRate rate;
    EXPECT_EQ(rate.allowance(1000), 0u);
    rate.observe(1000, kStart);
    EXPECT_EQ(rate.allowance(1000), 0u) << "one pair measures nothing";
    rate.observe(1000 + kWindow - 1, kStart + 2000 * (kWindow - 1));
    EXPECT_EQ(rate.allowance(1000), 0u) << "a pair closer than the window is ignored";
    rate.observe(1000 + kWindow, kStart + 2000 * kWindow);
    EXPECT_DOUBLE_EQ(rate.stampsPerMicrosecond(), 2000);
}

TEST(TimeStampRateTest, AllowanceIsThreeQuartersOfTheSpanAtTheRate)
{
    const TimeStampRate rate = measuredAt2000();
    EXPECT_EQ(rate.allowance(50000), 75000000u);
    EXPECT_EQ(rate.allowance(0), 0u);
    EXPECT_EQ(rate.allowance(-1), 0u);
    // A span longer than any count of stamps stops at the largest one.
    EXPECT_EQ(rate.allowance(std::numeric_limits<int64>::max()), std::numeric_limits<std::uint64_t>::max());
}

TEST(TimeStampRateTest, FollowsALaterWindowThatIsNotMuchSlower)
{
    TimeStampRate rate = measuredAt2000();
    // 1900 stamps per microsecond over the next window: within four fifths.
    rate.observe(1000 + 2 * kWindow, kStart + 2000 * kWindow + 1900 * kWindow);
    EXPECT_FALSE(rate.isUnfit());
    EXPECT_DOUBLE_EQ(rate.stampsPerMicrosecond(), 1900);
}

// A stamp that runs back or slows down could make a span look shorter than
// the clock says: the rate is given up for good.
TEST(TimeStampRateTest, StampsThatRunBackOrSlowDownAreUnfitForGood)
{
    struct Case
    {
        const char* what;
        std::uint64_t nextStamp;
    };
    const Case cases[] = {
        {"went back", kStart + 2000 * kWindow - 1},
        {"stood still", kStart + 2000 * kWindow},
        {"ran at three quarters of the rate", kStart + 2000 * kWindow + 1500 * kWindow},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        TimeStampRate rate = measuredAt2000();
        rate.observe(1000 + 2 * kWindow, each.nextStamp);
        EXPECT_TRUE(rate.isUnfit());
        EXPECT_EQ(rate.allowance(50000), 0u);
        rate.observe(1000 + 3 * kWindow, each.nextStamp + 2000 * kWindow);
        rate.observe(1000 + 4 * kWindow, each.nextStamp + 4000 * kWindow);
        EXPECT_EQ(rate.stampsPerMicrosecond(), 0) << "no later pair brings it back";
    }
}

TEST(TimeStampRateTest, AFirstWindowWhoseStampWentBackIsUnfit)
{
    TimeStampRate rate;
    rate.observe(1000, kStart);
    rate.observe(1000 + kWindow, kStart - 1);
    EXPECT_TRUE(rate.isUnfit());
}

} // namespace
