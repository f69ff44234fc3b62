/*
 * Checks the scheduler's time-out helpers against a fake clock that the scheduler shares with the
 * test. A helper starts a time-out on the scheduler, and the scheduler calls back into the helper
 * during a runOnce turn once the deadline is reached. The tests cover both helper kinds and a
 * periodic task, including cancel, restart, destruction and one owner that derives from both
 * helpers.
 */
#include "sockets/JScheduler/JTimeoutHelper.h"

#include <gtest/gtest.h>

#include <memory>

#include "sockets/JScheduler/JMinTimeoutHelper.h"
#include "sockets/JScheduler/JPeriodicTask.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jscheduler {
namespace {

using test::FakeSchedulerClock;

// Counts handleTimeout calls so each test can tell whether the scheduler fired, and how often.
class CountingTimeout final : public JTimeoutHelper
{
public:
    void handleTimeout() override { ++timeouts; }
    int timeouts = 0;
};

// Owns both kinds of time-out and tells them apart.
class TwoTimeouts final : public JTimeoutHelper, public JMinTimeoutHelper
{
public:
    void handleTimeout() override { ++budgetTimeouts; }
    void handleMinTimeout() override { ++minimumTimeouts; }
    int budgetTimeouts = 0;
    int minimumTimeouts = 0;
};

class JTimeoutHelperTest : public ::testing::Test
{
protected:
    // clock is declared before scheduler, so it is built first and the scheduler is constructed
    // with a live clock; tests move time through clock->advance and through the amount given to
    // runOnce.
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
};

TEST_F(JTimeoutHelperTest, TimeoutFiresOnceInTheFirstTurnAfterItIsDue)
{
    CountingTimeout helper;
    helper.startTimeout(scheduler, 50);
    EXPECT_FALSE(helper.getDeadline().isExpired());

    // The deadline is 50: after 49 the helper is still 1 short, the next 1 reaches it, and later
    // turns find nothing more to fire.
    scheduler.runOnce(49);
    EXPECT_EQ(0, helper.timeouts);
    scheduler.runOnce(1);
    EXPECT_EQ(1, helper.timeouts);
    scheduler.runOnce(1000);
    EXPECT_EQ(1, helper.timeouts);
}

TEST_F(JTimeoutHelperTest, CancelledOrDestroyedHelperIsNeverCalled)
{
    CountingTimeout cancelled;
    cancelled.startTimeout(scheduler, 10);
    cancelled.cancelTimeout();
    cancelled.cancelTimeout();
    {
        CountingTimeout destroyed;
        destroyed.startTimeout(scheduler, 10);
    }
    scheduler.runOnce(100);
    EXPECT_EQ(0, cancelled.timeouts);
}

TEST_F(JTimeoutHelperTest, StartingAgainWithoutCancelOnlyFiresTheNewTimeout)
{
    CountingTimeout helper;
    helper.startTimeout(scheduler, 100);
    clock->advance(50);
    // Restarting at 50 moves the deadline to 150 and drops the first one: at 110 the old deadline
    // of 100 has passed yet nothing fires, and reaching 150 fires once.
    helper.startTimeout(scheduler, 100);

    scheduler.runOnce(60);
    EXPECT_EQ(0, helper.timeouts);
    scheduler.runOnce(40);
    EXPECT_EQ(1, helper.timeouts);
}

TEST_F(JTimeoutHelperTest, MinTimeoutRestartsOnTheRememberedScheduler)
{
    TwoTimeouts owner;
    // Both bases declare startTimeout and cancelTimeout, so the call is qualified to pick the
    // base; an unqualified call would be ambiguous.
    owner.JMinTimeoutHelper::startTimeout(scheduler, 30);
    EXPECT_TRUE(owner.isTimeoutPending());
    EXPECT_EQ(30u, owner.getTimeoutMs());

    scheduler.runOnce(20);
    // restartTimeout takes only a length and reuses the scheduler from the start: at 20 it pushes
    // the deadline to 50, so 40 passes quietly and 50 fires.
    owner.restartTimeout(30);
    scheduler.runOnce(20);
    EXPECT_EQ(0, owner.minimumTimeouts);
    scheduler.runOnce(10);
    EXPECT_EQ(1, owner.minimumTimeouts);
    EXPECT_FALSE(owner.isTimeoutPending());

    owner.JMinTimeoutHelper::startTimeout(scheduler, 10);
    owner.JMinTimeoutHelper::cancelTimeout();
    EXPECT_FALSE(owner.isTimeoutPending());
    scheduler.runOnce(100);
    EXPECT_EQ(1, owner.minimumTimeouts);
}

TEST_F(JTimeoutHelperTest, OneOwnerKeepsItsTwoTimeoutsApart)
{
    TwoTimeouts owner;
    owner.JTimeoutHelper::startTimeout(scheduler, 100);
    // The budget is at 100 and the minimum at 40 on the same object: the turn to 50 reaches only
    // the minimum, and the turn to 100 reaches only the budget.
    owner.JMinTimeoutHelper::startTimeout(scheduler, 40);

    scheduler.runOnce(50);
    EXPECT_EQ(0, owner.budgetTimeouts);
    EXPECT_EQ(1, owner.minimumTimeouts);
    scheduler.runOnce(50);
    EXPECT_EQ(1, owner.budgetTimeouts);
    EXPECT_EQ(1, owner.minimumTimeouts);
}

TEST_F(JTimeoutHelperTest, RestartBeforeAnyStartDoesNothing)
{
    TwoTimeouts owner;
    // No scheduler has been remembered yet, so the restart leaves nothing pending.
    owner.restartTimeout(10);
    EXPECT_FALSE(owner.isTimeoutPending());
}

class CountingPeriod final : public IPeriodListener
{
public:
    void onPeriod() override { ++periods; }
    int periods = 0;
};

TEST_F(JTimeoutHelperTest, PeriodicTaskCallsItsOwnerEachPeriodWhileOwned)
{
    CountingPeriod owner;
    auto task = std::make_shared<JPeriodicTask>(&owner);
    // With a 1000 ms period, each 1000 ms turn calls the owner once; clearing the owner stops the
    // calls although the task stays scheduled.
    scheduler.schedulePeriodic(task, 1000);

    scheduler.runOnce(1000);
    scheduler.runOnce(1000);
    EXPECT_EQ(2, owner.periods);

    task->setOwner(nullptr);
    scheduler.runOnce(1000);
    EXPECT_EQ(2, owner.periods);
}

} // namespace
} // namespace sockets::jscheduler
