/*
 * Tests QvDeadline, which fixes an end time from a millisecond count and a tick clock. A count of
 * 0, or the default, is already expired; a negative count is infinite and reports -1 remaining. A
 * positive count counts down using unsigned tick differences, so it survives the 32-bit wrap.
 * limitTo clips a wait to the time left, and ManualTickClock lets the test move time by hand.
 */
#include "runtime/Shared/Time/QvDeadline.h"

#include <gtest/gtest.h>

#include "platform/time/Clocks.h"

namespace {

class ManualTickClock : public QvTickClock
{
public:
    explicit ManualTickClock(uint32 tick) : tick(tick) {}
    uint32 getTickCount() const override { return tick; }
    uint32 tick;
};

TEST(QvDeadlineTest, ArmingChoosesExpiredTimedOrInfinite)
{
    auto clock = std::make_shared<ManualTickClock>(1000);

    QvDeadline expired;
    EXPECT_TRUE(expired.isExpired());
    EXPECT_EQ(expired.getRemainingMs(), 0);
    // A default deadline is expired, so limitTo clips any wait to 0.
    EXPECT_EQ(expired.limitTo(1000), 0);

    QvDeadline zero(0, clock);
    EXPECT_TRUE(zero.isExpired());
    EXPECT_EQ(zero.getRemainingMs(), 0);

    QvDeadline infinite(-5, clock);
    EXPECT_FALSE(infinite.isExpired());
    EXPECT_EQ(infinite.getRemainingMs(), -1);
    EXPECT_EQ(infinite.limitTo(1000), 1000);
    // An infinite deadline leaves every limit unchanged, negative ones included.
    EXPECT_EQ(infinite.limitTo(-3), -3);

    QvDeadline timed(500, clock);
    clock->tick += 200;
    EXPECT_FALSE(timed.isExpired());
    EXPECT_EQ(timed.getRemainingMs(), 300);
    // Armed for 500 at tick 1000 and read at 1200, 300 remain: a limit of 1000 is cut to 300 and
    // 100 stays 100.
    EXPECT_EQ(timed.limitTo(1000), 300);
    EXPECT_EQ(timed.limitTo(100), 100);
    // Signed comparison: a negative limit is smaller than any time left.
    EXPECT_EQ(timed.limitTo(-1), -1);

    clock->tick += 300;
    EXPECT_TRUE(timed.isExpired());
    EXPECT_EQ(timed.getRemainingMs(), 0);
    clock->tick += 100000;
    // The time left is clamped at 0 long after expiry.
    EXPECT_EQ(timed.getRemainingMs(), 0);

    timed.reset(-1);
    EXPECT_EQ(timed.getRemainingMs(), -1);
    timed.reset(0);
    EXPECT_TRUE(timed.isExpired());
}

TEST(QvDeadlineTest, ADeadlineAcrossTheTickWrapLastsItsFullTime)
{
    auto clock = std::make_shared<ManualTickClock>(0xFFFFFF00u);
    QvDeadline deadline(1000, clock);
    const QvDeadline copy = deadline;

    // Armed at 0xFFFFFF00 for 1000 ms; after 0x100 ticks the clock reads 0 and 744 ms remain.
    clock->tick += 0x100;  // wrapped to 0
    EXPECT_EQ(deadline.getRemainingMs(), 1000 - 0x100);
    EXPECT_EQ(copy.getRemainingMs(), 1000 - 0x100) << "copies share the clock";
    clock->tick += 1000 - 0x100 - 1;
    EXPECT_FALSE(deadline.isExpired());
    EXPECT_EQ(deadline.getRemainingMs(), 1);
    clock->tick += 1;
    EXPECT_TRUE(deadline.isExpired());
}

TEST(QvDeadlineTest, TheDefaultClockIsTheTickCount)
{
    uint32 tick = 0xFFFFFFFFu;
    platform::time::setTickSourceForTesting([&] { return tick; });
    QvDeadline deadline(10);
    tick += 4;
    // Armed at 0xFFFFFFFF, the tick wraps to 3 after +4, leaving 10 - 4 = 6.
    EXPECT_EQ(deadline.getRemainingMs(), 6);
    platform::time::setTickSourceForTesting(nullptr);
}

} // namespace
