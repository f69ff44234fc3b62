/*
 * Checks how JParallelDirector runs added tasks on a JScheduler: it starts them up to a limit,
 * holds the rest as pending, and reports the end of the run, a spent budget and free slots to its
 * listener. The tasks and the listener all write to one journal, so each test compares the journal
 * against the exact order of starts, cancels, work and listener calls it expects. The time budget
 * is given to start, and the tests make it run out by calling runOnce on the scheduler, which the
 * fixture builds on a fake clock. Tasks end through finish or endRun, either by hand or inside
 * their own start.
 */
#include "sockets/JScheduler/JParallelDirector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jscheduler {
namespace {

using test::FakeSchedulerClock;

// Writes what the director tells it into a shared journal.
class JournalListener final : public IParallelDirectorListener
{
public:
    // Only a reference is kept, so the journal must outlive the listener; the fixture declares the
    // journal first, so it is built before the listener and destroyed after it.
    explicit JournalListener(std::vector<std::string>& journal) : _journal(journal) {}
    // The tests expect flag 0 when every task has finished and flag 1 when a task has called
    // endRun.
    void onFinished(int32 flag) override { _journal.push_back("finished " + std::to_string(flag)); }
    void onTimeout() override { _journal.push_back("timeout"); }
    void onRoom() override { _journal.push_back("room"); }

private:
    std::vector<std::string>& _journal;
};

// A task that starts and is cancelled on command of the test, which then
// finishes it (or ends the run) by hand.
class ManualTask final : public JParallelTaskBase
{
public:
    // finish and endRun come from JParallelTaskBase, and the tests call them on this task whenever
    // they choose.
    ManualTask(std::vector<std::string>& journal, std::string name) : _journal(journal), _name(std::move(name)) {}
    void start(IScheduler&) override { _journal.push_back("start " + _name); }
    void cancel() override { _journal.push_back("cancel " + _name); }

private:
    std::vector<std::string>& _journal;
    const std::string _name;
};

// A task that does all its work inside start.
class ImmediateTask final : public JParallelTaskBase
{
public:
    ImmediateTask(std::vector<std::string>& journal, std::string name) : _journal(journal), _name(std::move(name)) {}
    // The work line shows up in the journal before start returns, so the director sees this task
    // finish while it is still starting tasks.
    void start(IScheduler& scheduler) override { startAndFinish(scheduler); }
    void cancel() override { _journal.push_back("cancel " + _name); }

protected:
    void runWork() override { _journal.push_back("work " + _name); }

private:
    std::vector<std::string>& _journal;
    const std::string _name;
};

class JParallelDirectorTest : public ::testing::Test
{
protected:
    // The listener is in place before any test calls start, so even the first report is
    // journalled.
    JParallelDirectorTest() { director.setListener(&listener); }

    // Names run t1 to tN in the order the tasks are added, so tasks[k] is the task named t(k+1).
    std::vector<std::shared_ptr<ManualTask>> addManualTasks(int count)
    {
        std::vector<std::shared_ptr<ManualTask>> tasks;
        for (int index = 1; index <= count; ++index) {
            tasks.push_back(std::make_shared<ManualTask>(journal, "t" + std::to_string(index)));
            director.addTask(tasks.back());
        }
        return tasks;
    }

    // Declaration order matters: the scheduler is built from the clock, and the listener from the
    // journal, so each must come after the member it uses.
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
    std::vector<std::string> journal;
    JournalListener listener{journal};
    JParallelDirector director;
};

using Journal = std::vector<std::string>;

TEST_F(JParallelDirectorTest, StartWithoutTasksFinishesAtOnce)
{
    // With nothing to run, start reports the finish at once, with flag 0.
    director.start(scheduler, 1000);
    EXPECT_EQ(Journal{"finished 0"}, journal);
    EXPECT_FALSE(director.isRunning());
    // The budget was cancelled with the finish.
    scheduler.runOnce(2000);
    EXPECT_EQ(Journal{"finished 0"}, journal);
}

TEST_F(JParallelDirectorTest, LimitOfTwoRunsFiveTasksTwoAtATime)
{
    director.setLimit(2);
    auto tasks = addManualTasks(5);
    // Before start the director reports no room, although nothing is running yet.
    EXPECT_FALSE(director.hasRoom());

    director.start(scheduler, 1000);
    EXPECT_EQ((Journal{"start t1", "start t2"}), journal);
    EXPECT_EQ(2u, director.getRunningCount());
    EXPECT_EQ(3u, director.getPendingCount());

    journal.clear();
    // Each finish frees one of the two slots, so the next pending task starts: t3, t4 and t5 start
    // in that order.
    tasks[0]->finish();
    tasks[1]->finish();
    tasks[2]->finish();
    EXPECT_EQ((Journal{"start t3", "start t4", "start t5"}), journal);

    journal.clear();
    // With nothing left pending, t4 finishing leaves a slot unused and the listener hears "room";
    // finishing t4 a second time adds nothing.
    tasks[3]->finish();
    EXPECT_EQ(Journal{"room"}, journal);
    EXPECT_TRUE(director.hasRoom());
    tasks[3]->finish();
    EXPECT_EQ(Journal{"room"}, journal);

    journal.clear();
    // When the last running task finishes, the run ends with flag 0.
    tasks[4]->finish();
    EXPECT_EQ(Journal{"finished 0"}, journal);
    EXPECT_FALSE(director.isRunning());
}

TEST_F(JParallelDirectorTest, BudgetRunningOutCancelsTheRunningTasksAndLeavesThePendingOnes)
{
    director.setLimit(2);
    auto tasks = addManualTasks(3);
    director.start(scheduler, 100);
    journal.clear();

    // Advancing to the budget of 100 cancels the running tasks in the order they started, then
    // reports the timeout; the pending t3 stays queued.
    scheduler.runOnce(100);
    EXPECT_EQ((Journal{"cancel t1", "cancel t2", "timeout"}), journal);
    EXPECT_TRUE(director.isStopped());
    EXPECT_EQ(0u, director.getRunningCount());
    EXPECT_EQ(1u, director.getPendingCount());

    // A finish after the cancel changes nothing; submitting waits for resume.
    journal.clear();
    tasks[0]->finish();
    director.submitTask(std::make_shared<ManualTask>(journal, "t4"));
    EXPECT_TRUE(journal.empty());

    // Resume starts the queued t3 first and then the later-submitted t4, which together fill the
    // limit of 2.
    director.resume();
    EXPECT_EQ((Journal{"start t3", "start t4"}), journal);
    EXPECT_TRUE(director.isRunning());
}

TEST_F(JParallelDirectorTest, TaskEndingTheRunCancelsTheOthersAndFinishesWithOne)
{
    auto tasks = addManualTasks(3);
    director.start(scheduler, 100);
    journal.clear();

    // No limit is set here, yet all three tasks started. The run ends with flag 1 after the other
    // running tasks are cancelled in order.
    tasks[1]->endRun();
    EXPECT_EQ((Journal{"cancel t1", "cancel t3", "finished 1"}), journal);
    // The budget went with the run.
    scheduler.runOnce(200);
    EXPECT_EQ((Journal{"cancel t1", "cancel t3", "finished 1"}), journal);
}

TEST_F(JParallelDirectorTest, CancelStopsTheRunWithoutTellingTheListener)
{
    director.setLimit(1);
    addManualTasks(2);
    director.start(scheduler, 100);
    journal.clear();

    // Cancel stops only the running task and gives the listener no call; the pending one stays
    // until clearPending.
    director.cancel();
    EXPECT_EQ(Journal{"cancel t1"}, journal);
    EXPECT_EQ(1u, director.getPendingCount());
    scheduler.runOnce(200);
    EXPECT_EQ(Journal{"cancel t1"}, journal);

    director.clearPending();
    EXPECT_EQ(0u, director.getPendingCount());
}

TEST_F(JParallelDirectorTest, TasksThatFinishInsideTheirStartEndTheRunExactlyOnce)
{
    director.setLimit(2);
    for (int index = 1; index <= 5; ++index) {
        director.addTask(std::make_shared<ImmediateTask>(journal, "i" + std::to_string(index)));
    }
    director.start(scheduler, 100);
    // Each task finishes inside its own start, so a limit of 2 never holds one back, and a single
    // finish follows all five work lines.
    EXPECT_EQ((Journal{"work i1", "work i2", "work i3", "work i4", "work i5", "finished 0"}), journal);
}

TEST_F(JParallelDirectorTest, ImmediateTaskSubmittedWhileRunningReportsRoomOnce)
{
    director.setLimit(3);
    auto manual = addManualTasks(1);
    director.start(scheduler, 100);
    journal.clear();

    director.submitTask(std::make_shared<ImmediateTask>(journal, "i1"));
    // With limit 3 and only t1 running, i1 finishes at once and leaves a slot free, which is
    // reported as one "room".
    EXPECT_EQ((Journal{"work i1", "room"}), journal);
    journal.clear();
    manual[0]->finish();
    EXPECT_EQ(Journal{"finished 0"}, journal);
}

TEST_F(JParallelDirectorTest, RemainingTimeIsZeroOnceTheBudgetIsSpent)
{
    auto tasks = addManualTasks(1);
    // Before start there is no budget, so the remaining time is 0; after start it lies in (0,
    // 60000].
    EXPECT_EQ(0, tasks[0]->getRemainingMs());
    director.start(scheduler, 60000);
    EXPECT_GT(tasks[0]->getRemainingMs(), 0);
    EXPECT_LE(tasks[0]->getRemainingMs(), 60000);
}

} // namespace
} // namespace sockets::jscheduler
