/*
 * Checks that a stamp deadline answers surelyBefore true only while armed with a nonzero span
 * under a nonzero per-thread rate, and false when unarmed, disarmed, without a rate or with an
 * empty span.
 */
#include <gtest/gtest.h>

#include "comm/time/TimeStampDeadline.h"

namespace {

using comm::time::TimeStampDeadline;

// A rate so high that an armed deadline stays sure for minutes of stamps.
constexpr double kHugeRate = 1e9;

class TimeStampDeadlineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every case runs only where canBeSure holds; elsewhere the whole suite is skipped, not
        // failed.
        if (!TimeStampDeadline::canBeSure()) GTEST_SKIP() << "this processor's stamp gives no sure answers";
    }
    // Sets the thread's rate back to 0 so a rate set by one test does not carry into the next test
    // on the same thread.
    void TearDown() override { TimeStampDeadline::setThreadRateForTesting(0); }
};

TEST_F(TimeStampDeadlineTest, SureWithinAnArmedSpanOnceTheRateIsKnown)
{
    TimeStampDeadline::setThreadRateForTesting(kHugeRate);
    TimeStampDeadline deadline;
    EXPECT_FALSE(deadline.surelyBefore()) << "not armed";
    deadline.arm(1000);
    EXPECT_TRUE(deadline.surelyBefore());
    deadline.disarm();
    EXPECT_FALSE(deadline.surelyBefore());
}

TEST_F(TimeStampDeadlineTest, NeverSureWithoutARateOrASpan)
{
    TimeStampDeadline deadline;
    // The rate is cleared after the deadline is built and before it is armed, so this arm happens
    // with no rate known on the thread.
    TimeStampDeadline::setThreadRateForTesting(0);
    deadline.arm(1000);
    EXPECT_FALSE(deadline.surelyBefore()) << "no rate measured yet";

    TimeStampDeadline::setThreadRateForTesting(kHugeRate);
    // Re-arming the same deadline with a zero span under a known rate still gives no sure answer.
    deadline.arm(0);
    EXPECT_FALSE(deadline.surelyBefore()) << "an empty span";
}

} // namespace
