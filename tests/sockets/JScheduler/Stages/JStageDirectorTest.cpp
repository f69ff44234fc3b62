/*
 * Tests the stage director's run. Stages start one at a time in the order added and share a single
 * time budget set at start. The first failure, time-out or cancel ends the run with one outcome
 * sent to the listener. Time passes only through scheduler.runOnce on the fake clock, so budgets
 * are exact in ticks. The tests also check that late reports, extra cancels and the budget's task
 * are ignored once a run has ended.
 */
#include "sockets/JScheduler/Stages/JStageDirector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/sockets/JScheduler/Stages/StageTestSupport.h"

namespace sockets::jscheduler {
namespace {

using test::FakeSchedulerClock;
using test::ManualStage;
using test::RecordingDirectorListener;
using Outcomes = std::vector<std::string>;

class JStageDirectorTest : public ::testing::Test
{
protected:
    JStageDirectorTest() { director.setListener(&listener); }

    // A, B and C added to the director.
    void addThreeStages()
    {
        // Loops over pointers to the members, so a, b and c each get a fresh stage, added in that
        // order.
        for (auto* stage : {&a, &b, &c}) {
            *stage = std::make_shared<ManualStage>();
            director.addStage(*stage);
        }
    }

    // Declared before scheduler and director, which both read it while they are built.
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
    RecordingDirectorListener listener;
    JStageDirector director{clock->getTickClock()};
    std::shared_ptr<ManualStage> a, b, c;
};

TEST_F(JStageDirectorTest, WithoutStagesTheRunSucceedsInsideStart)
{
    director.start(scheduler, 1000);
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);
    EXPECT_FALSE(director.isRunning());
    // The budget was withdrawn: nothing fires later.
    scheduler.runOnce(2000);
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);
}

TEST_F(JStageDirectorTest, StagesRunInOrderSharingOneBudget)
{
    addThreeStages();
    director.start(scheduler, 1000);
    EXPECT_EQ(1, a->starts);
    EXPECT_EQ(&scheduler, a->scheduler);
    EXPECT_EQ(0, b->starts);
    // The first stage sees the whole budget given to start.
    EXPECT_EQ(1000, a->host()->getRemainingMs());

    scheduler.runOnce(600);
    a->complete();
    EXPECT_EQ(1, b->starts);
    // 600 ticks passed during A, so B sees 1000 - 600 = 400 left.
    EXPECT_EQ(400, b->host()->getRemainingMs());
    uint32 index = 0;
    uint32 count = 0;
    director.getProgress(index, count);
    // index counts the stages finished so far: after A, 1 of 3.
    EXPECT_EQ(1u, index);
    EXPECT_EQ(3u, count);

    b->complete();
    c->complete();
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);
    director.getProgress(index, count);
    EXPECT_EQ(3u, index);
    // The budget went with the success.
    scheduler.runOnce(1000);
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);
    // Stages that finish on their own are never cancelled.
    EXPECT_EQ(0, a->cancels + b->cancels + c->cancels);
}

TEST_F(JStageDirectorTest, BudgetRunningOutCancelsTheRunningStageAndStopsThePlan)
{
    addThreeStages();
    director.start(scheduler, 1000);
    scheduler.runOnce(600);
    a->complete();

    // 600 + 399 = 999 ticks, one short of the budget.
    scheduler.runOnce(399);
    EXPECT_TRUE(listener.outcomes.empty());
    scheduler.runOnce(1);
    EXPECT_EQ(Outcomes{"timeout"}, listener.outcomes);
    // The running stage B is cancelled, and C is never started.
    EXPECT_EQ(1, b->cancels);
    EXPECT_EQ(0, c->starts);
    EXPECT_EQ(0, b->host()->getRemainingMs());

    // A cancelled stage stays silent; the director ignores one that does not.
    b->complete();
    EXPECT_EQ(1, b->suppressedReports);
    // A report made straight to the director after the run ended changes nothing, and neither does
    // a late cancel.
    director.stageComplete();
    director.cancel();
    EXPECT_EQ(Outcomes{"timeout"}, listener.outcomes);
    EXPECT_EQ(0, c->starts);
}

TEST_F(JStageDirectorTest, StageFailureEndsTheRunWithTheStagesResultUnchanged)
{
    addThreeStages();
    director.start(scheduler, 1000);
    a->complete();
    const QvResult refused(QvNetworkError::eConnectError, u"connect error");
    b->fail(refused);

    EXPECT_EQ(Outcomes{"failed:4002"}, listener.outcomes);
    EXPECT_EQ(std::u16string(u"connect error"), std::u16string(listener.lastFailure.getMessage()));
    EXPECT_EQ(0, c->starts);
    // Unlike a time-out, a stage that fails is not cancelled.
    EXPECT_EQ(0, b->cancels);
    scheduler.runOnce(2000);
    EXPECT_EQ(Outcomes{"failed:4002"}, listener.outcomes);
}

TEST_F(JStageDirectorTest, StageTimeOutIsTheRunsTimeOut)
{
    addThreeStages();
    director.start(scheduler, 1000);
    a->timeOut();
    EXPECT_EQ(Outcomes{"timeout"}, listener.outcomes);
    // A stage that reports a time-out is cancelled, just as when the budget runs out.
    EXPECT_EQ(1, a->cancels);
    EXPECT_EQ(0, b->starts);
    // The budget's task still fires, and finds nothing to do.
    scheduler.runOnce(1000);
    EXPECT_EQ(Outcomes{"timeout"}, listener.outcomes);
}

TEST_F(JStageDirectorTest, CancelActsOnlyWhileAStageRuns)
{
    // Before any start there is nothing to cancel and no outcome.
    director.cancel();
    EXPECT_TRUE(listener.outcomes.empty());

    addThreeStages();
    director.start(scheduler, 1000);
    a->complete();
    director.cancel();
    EXPECT_EQ(Outcomes{"cancelled"}, listener.outcomes);
    EXPECT_EQ(1, b->cancels);
    EXPECT_EQ(0, c->starts);

    // A second cancel after the run ended, and the budget's expiry, add nothing.
    director.cancel();
    scheduler.runOnce(2000);
    EXPECT_EQ(Outcomes{"cancelled"}, listener.outcomes);
}

TEST_F(JStageDirectorTest, StagesThatFinishInsideStartRunThePlanAtOnce)
{
    addThreeStages();
    // Each stage completes from inside its own start, so the director starts the next one before
    // start returns.
    for (auto* stage : {&a, &b, &c}) (*stage)->onStart = [](ManualStage& self) { self.complete(); };
    director.start(scheduler, 1000);
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);

    // A new run of the same plan.
    c->onStart = nullptr;
    // The plan can run again; with C now waiting, a 500-tick budget ends in a time-out.
    director.start(scheduler, 500);
    EXPECT_EQ(2, c->starts);
    scheduler.runOnce(500);
    EXPECT_EQ((Outcomes{"success", "timeout"}), listener.outcomes);
}

TEST_F(JStageDirectorTest, ListenerMayDropTheDirectorWhenTheRunEnds)
{
    auto owned = std::make_unique<JStageDirector>(clock->getTickClock());
    owned->setListener(&listener);
    auto failing = std::make_shared<ManualStage>();
    failing->onStart = [](ManualStage& self) { self.fail(QvResult(QvNetworkError::eConnectError)); };
    owned->addStage(failing);
    // The listener destroys the director in the outcome callback, which here comes from inside
    // start.
    listener.afterOutcome = [&owned] { owned.reset(); };

    owned->start(scheduler, 1000);
    EXPECT_EQ(nullptr, owned);
    EXPECT_EQ(Outcomes{"failed:4002"}, listener.outcomes);
    // A later scheduler run still has to go through with the director gone.
    scheduler.runOnce(2000);
}

} // namespace
} // namespace sockets::jscheduler
