#include "comm/schedule/task/TimedTask.h"

#include <gtest/gtest.h>

#include "comm/schedule/task/DelegateAction.h"
#include "comm/schedule/task/FunctionAction.h"

namespace comm::schedule::task {
namespace {

std::shared_ptr<FunctionAction> makeCountingTaskAction(int& runs, int32 answer = QvError::eNoError)
{
    std::shared_ptr<FunctionAction> action;
    EXPECT_EQ(FunctionAction::create([&runs, answer] { ++runs; return answer; }, action), QvError::eNoError);
    return action;
}

TEST(TaskActionTest, FunctionActionIsGenericAndPassesOnlyFailures)
{
    int runs = 0;
    EXPECT_EQ(makeCountingTaskAction(runs)->type(), kGenericAction);
    EXPECT_EQ(makeCountingTaskAction(runs, 1001)->run(), QvError::eNoError);
    EXPECT_EQ(makeCountingTaskAction(runs, QvError::eNotFound)->run(), QvError::eNotFound);
    EXPECT_EQ(runs, 2);
}

TEST(TaskActionTest, CancelledFunctionActionReleasesItsStateAndRunsWithUserCanceled)
{
    auto owner = std::make_shared<int>(7);
    std::weak_ptr<int> watched = owner;
    std::shared_ptr<FunctionAction> action;
    ASSERT_EQ(FunctionAction::create([held = std::move(owner)] { return *held > 0 ? 2000 : 2001; }, action), 2000);
    action->cancel();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(action->isCancelled());
    EXPECT_EQ(action->run(), QvError::eUserCanceled);
}

TEST(TaskActionTest, DelegateWithoutTargetCountsAsCancelled)
{
    DelegateAction empty(nullptr);
    EXPECT_EQ(empty.run(), QvError::ePreconditionFailed);
    EXPECT_EQ(empty.type(), kGenericAction);
    EXPECT_TRUE(empty.isCancelled());

    int runs = 0;
    auto target = makeCountingTaskAction(runs);
    UncancellableAction shielded(target);
    shielded.cancel();
    EXPECT_FALSE(target->isCancelled());
    DelegateAction delegate(target);
    EXPECT_EQ(delegate.run(), QvError::eNoError);
    delegate.cancel();
    EXPECT_TRUE(target->isCancelled());
    EXPECT_EQ(runs, 1);
}

TEST(TimedTaskTest, RunsOnlyWhileRunningAndSkipsACancelledAction)
{
    int runs = 0;
    TimedTask task(makeCountingTaskAction(runs), 5);
    EXPECT_EQ(task.run(), QvError::eBadStatus);
    ASSERT_EQ(task.setState(1), QvError::eNoError);
    EXPECT_TRUE(task.isPending());
    ASSERT_EQ(task.setState(2), QvError::eNoError);
    EXPECT_EQ(task.run(), QvError::eNoError);
    EXPECT_EQ(runs, 1);

    TimedTask noAction(nullptr, 5);
    EXPECT_EQ(noAction.run(), QvError::ePreconditionFailed);
}

TEST(TimedTaskTest, CancellingTheActionAloneCancelsTheTaskButKeepsItsState)
{
    int runs = 0;
    auto action = makeCountingTaskAction(runs);
    TimedTask task(action, 5);
    ASSERT_EQ(task.setState(1), QvError::eNoError);
    action->cancel();
    EXPECT_EQ(task.state(), 1);
    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(task.isPending());
    EXPECT_FALSE(task.canSchedule());
}

TEST(TimedTaskTest, CancelledWhileRunningStaysCancelled)
{
    int runs = 0;
    TimedTask task(makeCountingTaskAction(runs), 5, 1000);
    task.setState(1);
    task.setState(2);
    task.cancel();
    EXPECT_EQ(task.setState(3), QvError::eNoError);
    EXPECT_EQ(task.state(), 4);
    EXPECT_FALSE(task.canSchedule());
}

TEST(TimedTaskTest, MakeTimedTaskConvertsMillisecondsAndRefusesBadActions)
{
    std::shared_ptr<ITimedTask> task;
    EXPECT_EQ(makeTimedTask(nullptr, 1, 0, task), QvError::eNullPointer);
    int runs = 0;
    auto cancelled = makeCountingTaskAction(runs);
    cancelled->cancel();
    EXPECT_EQ(makeTimedTask(cancelled, 1, 0, task), QvError::eBadParameter);
    EXPECT_FALSE(task);

    ASSERT_EQ(makeTimedTask(makeCountingTaskAction(runs), 3, 7, task), QvError::eNoError);
    EXPECT_EQ(task->time(), 3000);
    EXPECT_EQ(task->period(), 7000);
    EXPECT_EQ(task->periodMode(), ITimedTask::kFixedDelay);
    EXPECT_EQ(task->state(), 0);
    EXPECT_EQ(task->category(), ITask::kTimedCategory);
    EXPECT_TRUE(task->isPeriodic());
}

} // namespace
} // namespace comm::schedule::task
