#include <gtest/gtest.h>

#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/time/TimeStampDeadline.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"

namespace {

using comm::schedule::task::ScheduleIteration;
using comm::time::TimeStampDeadline;

// The calling thread's stamp rate so high that any deadline on the real clock would be sure.
class SureStamps
{
public:
    SureStamps() { TimeStampDeadline::setThreadRateForTesting(1e9); }
    ~SureStamps() { TimeStampDeadline::setThreadRateForTesting(0); }
    SureStamps(const SureStamps&) = delete;
    SureStamps& operator=(const SureStamps&) = delete;
};

// Budgets measured on a counter that is not the monotonic clock (a test's)
// are read from it at every check, whatever the processor's stamps say.
TEST(ScheduleIterationTest, ACounterStandInDecidesTheBudgetAtEveryCheck)
{
    const SureStamps stamps;
    qvtest::ScheduleTestCounter counter;
    ScheduleIteration iteration(0, 1000, 0);
    EXPECT_TRUE(iteration.hasBudgetLeft());
    counter.value += 999;
    EXPECT_TRUE(iteration.hasBudgetLeft());
    counter.value += 1;
    EXPECT_FALSE(iteration.hasBudgetLeft());

    ScheduleIteration copy(iteration);
    EXPECT_TRUE(copy.hasBudgetLeft()) << "a copy measures its budget from its own start";
    counter.value += 1000;
    EXPECT_FALSE(copy.hasBudgetLeft());
    copy.restart();
    EXPECT_TRUE(copy.hasBudgetLeft());
    counter.value += 1000;
    EXPECT_FALSE(copy.hasBudgetLeft()) << "a restart arms no sure deadline over the stand-in";
}

TEST(ScheduleIterationTest, AnUnboundedOrStoppedIterationAlwaysHasBudgetLeft)
{
    const SureStamps stamps;
    qvtest::ScheduleTestCounter counter;
    ScheduleIteration unbounded(0, 0, 0);
    ScheduleIteration stopped(0, 1000, 0);
    stopped.stop();
    counter.value += 5000;
    EXPECT_TRUE(unbounded.hasBudgetLeft());
    EXPECT_TRUE(stopped.hasBudgetLeft());
    EXPECT_EQ(stopped.remaining(), 1000);
}

} // namespace
