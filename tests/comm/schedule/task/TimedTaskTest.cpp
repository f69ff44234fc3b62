/*
 * Tests the task actions and TimedTask. FunctionAction runs a function, and a cancel drops its
 * captured state, though not before a run in progress has returned. DelegateAction forwards run
 * and cancel to its target, while UncancellableAction keeps a cancel from reaching it. TimedTask
 * runs its action only in the running state, counts as cancelled once its action is, and keeps a
 * cancel that races the owner's state moves. makeTimedTask refuses null or cancelled actions and
 * multiplies milliseconds by 1000, clamping at the int64 limits instead of wrapping.
 */
#include "comm/schedule/task/TimedTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#include "comm/schedule/task/DelegateAction.h"
#include "comm/schedule/task/FunctionAction.h"

namespace comm::schedule::task {
namespace {

// runs is captured by reference, so it must outlive the action. A failed create is only recorded
// by EXPECT_EQ, and the possibly empty pointer is still returned.
std::shared_ptr<FunctionAction> makeCountingTaskAction(int& runs, int32 answer = QvError::eNoError)
{
    std::shared_ptr<FunctionAction> action;
    EXPECT_EQ(FunctionAction::create([&runs, answer] { ++runs; return answer; }, action), QvError::eNoError);
    return action;
}

TEST(TaskActionTest, FunctionActionIsGenericAndPassesOnlyFailures)
{
    int runs = 0;
    // type() does not call the function, so only the two run() calls below count toward runs == 2.
    EXPECT_EQ(makeCountingTaskAction(runs)->type(), kGenericAction);
    // The function's answer 1001 is reported as eNoError, while eNotFound on the next line comes
    // back unchanged.
    EXPECT_EQ(makeCountingTaskAction(runs, 1001)->run(), QvError::eNoError);
    EXPECT_EQ(makeCountingTaskAction(runs, QvError::eNotFound)->run(), QvError::eNotFound);
    EXPECT_EQ(runs, 2);
}

TEST(TaskActionTest, CancelledFunctionActionReleasesItsStateAndRunsWithUserCanceled)
{
    auto owner = std::make_shared<int>(7);
    // The capture holds the only strong owner, so watched expires exactly when the action frees
    // the lambda, here through cancel with no run at all.
    std::weak_ptr<int> watched = owner;
    std::shared_ptr<FunctionAction> action;
    ASSERT_EQ(FunctionAction::create([held = std::move(owner)] { return *held > 0 ? 2000 : 2001; }, action), 2000);
    action->cancel();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(action->isCancelled());
    // Once cancelled, run answers eUserCanceled without touching the freed function.
    EXPECT_EQ(action->run(), QvError::eUserCanceled);
}

// What a function's capture saw: the function inside its run, and the capture's
// destruction with the function still inside.
struct CaptureWatch
{
    // Set when the function starts its run.
    std::atomic<bool> inside{false};
    // Set by the test to let the function's body finish.
    std::atomic<bool> toldCancelled{false};
    // Set just before the function returns.
    std::atomic<bool> returned{false};
    // Set by the capture's destructor.
    std::atomic<bool> destroyed{false};
    // True if the destructor ran between inside and returned.
    std::atomic<bool> destroyedWhileInside{false};
    // True if the function could still reach its capture after its body ran.
    std::atomic<bool> heldToTheEnd{false};
};

struct WatchedCapture
{
    explicit WatchedCapture(std::shared_ptr<CaptureWatch> watch) : watch(std::move(watch)) {}
    // destroyedWhileInside is stored before destroyed, so a thread that sees destroyed also sees
    // the earlier flag.
    ~WatchedCapture()
    {
        watch->destroyedWhileInside = watch->inside.load() && !watch->returned.load();
        watch->destroyed = true;
    }
    std::shared_ptr<CaptureWatch> watch;
};

// The lambda holds the only WatchedCapture, so its destructor marks the moment the action frees
// the function. The result of create is ignored, so a failure yields an empty pointer.
std::shared_ptr<FunctionAction> makeWatchedAction(const std::shared_ptr<CaptureWatch>& watch,
                                                  std::function<void()> insideRun)
{
    std::shared_ptr<FunctionAction> action;
    FunctionAction::create(
        [capture = std::make_shared<WatchedCapture>(watch), insideRun = std::move(insideRun)] {
            // Copies, so that a capture freed too early is seen, not read.
            const std::shared_ptr<CaptureWatch> seen = capture->watch;
            const std::function<void()> body = insideRun;
            seen->inside = true;
            body();
            // The function still reads its own state after the cancel.
            seen->heldToTheEnd = capture != nullptr;
            seen->returned = true;
            return 2000;
        },
        action);
    return action;
}

TEST(TaskActionTest, CancelFromAnotherThreadReleasesTheCaptureOnlyAfterTheFunctionReturned)
{
    const auto watch = std::make_shared<CaptureWatch>();
    const auto action = makeWatchedAction(watch, [watch] {
        while (!watch->toldCancelled.load())
            std::this_thread::yield();
    });
    TimedTask task(action, 0);
    // run is refused unless the task is running, so the task is first moved through kScheduled.
    ASSERT_EQ(task.setState(TaskState::kScheduled), 2000);
    ASSERT_EQ(task.setState(TaskState::kRunning), 2000);
    std::atomic<bool> releasedBeforeRunReturned{false};
    // Samples destroyed right after run returns, on the same thread that ran the action.
    std::thread owner([&] {
        task.run();
        releasedBeforeRunReturned = watch->destroyed.load();
    });
    // Spinning until the function is inside makes the cancel land mid-run.
    while (!watch->inside.load())
        std::this_thread::yield();
    task.cancel();
    EXPECT_FALSE(watch->destroyed.load()) << "released while the function runs";
    // Lets the function return; only then may the cancelled action free the capture.
    watch->toldCancelled = true;
    owner.join();
    EXPECT_FALSE(watch->destroyedWhileInside.load());
    EXPECT_TRUE(watch->heldToTheEnd.load());
    EXPECT_TRUE(releasedBeforeRunReturned.load()) << "the run that found the action cancelled releases it";
    EXPECT_TRUE(action->isCancelled());
}

TEST(TaskActionTest, FunctionThatCancelsItsOwnActionIsReleasedAfterItReturns)
{
    const auto watch = std::make_shared<CaptureWatch>();
    std::weak_ptr<FunctionAction> self;
    // The self-cancel goes through a weak pointer, so the lambda holds no strong reference to its
    // own action.
    const auto action = makeWatchedAction(watch, [&self] {
        if (const auto own = self.lock())
            own->cancel();
    });
    self = action;
    // The run in which the cancel happened still reports eNoError, and the capture is gone by the
    // time run returns.
    EXPECT_EQ(action->run(), QvError::eNoError);
    EXPECT_TRUE(watch->destroyed.load());
    EXPECT_FALSE(watch->destroyedWhileInside.load());
    EXPECT_EQ(action->run(), QvError::eUserCanceled);
}

TEST(TaskActionTest, DelegateWithoutTargetCountsAsCancelled)
{
    // With a null target, run fails with ePreconditionFailed and the delegate counts as cancelled.
    DelegateAction empty(nullptr);
    EXPECT_EQ(empty.run(), QvError::ePreconditionFailed);
    EXPECT_EQ(empty.type(), kGenericAction);
    EXPECT_TRUE(empty.isCancelled());

    int runs = 0;
    auto target = makeCountingTaskAction(runs);
    // The shield's cancel stops at the wrapper, leaving the target runnable.
    UncancellableAction shielded(target);
    shielded.cancel();
    EXPECT_FALSE(target->isCancelled());
    DelegateAction delegate(target);
    EXPECT_EQ(delegate.run(), QvError::eNoError);
    delegate.cancel();
    EXPECT_TRUE(target->isCancelled());
    // Only delegate.run called the function; neither cancel ran it.
    EXPECT_EQ(runs, 1);
}

TEST(TimedTaskTest, RunsOnlyWhileRunningAndSkipsACancelledAction)
{
    int runs = 0;
    TimedTask task(makeCountingTaskAction(runs), 5);
    // A new task refuses to run with eBadStatus.
    EXPECT_EQ(task.run(), QvError::eBadStatus);
    ASSERT_EQ(task.setState(1), QvError::eNoError);
    EXPECT_TRUE(task.isPending());
    ASSERT_EQ(task.setState(2), QvError::eNoError);
    EXPECT_EQ(task.run(), QvError::eNoError);
    EXPECT_EQ(runs, 1);

    // A null action fails with ePreconditionFailed instead of eBadStatus, even in the initial
    // state.
    TimedTask noAction(nullptr, 5);
    EXPECT_EQ(noAction.run(), QvError::ePreconditionFailed);
}

TEST(TimedTaskTest, CancellingTheActionAloneCancelsTheTaskButKeepsItsState)
{
    int runs = 0;
    auto action = makeCountingTaskAction(runs);
    TimedTask task(action, 5);
    ASSERT_EQ(task.setState(1), QvError::eNoError);
    // The action is cancelled directly, not through the task. The state stays 1, but isCancelled,
    // isPending and canSchedule follow the action.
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
    // The task is cancelled while in state 2. The later move to 3 still answers eNoError, but the
    // task lands in state 4 and cannot be scheduled again.
    task.cancel();
    EXPECT_EQ(task.setState(3), QvError::eNoError);
    EXPECT_EQ(task.state(), 4);
    EXPECT_FALSE(task.canSchedule());
}

// The owner moves a periodic task round its states while another thread
// cancels it: the cancel is never overwritten by a move that raced it.
TEST(TimedTaskTest, ACancelFromAnotherThreadIsNeverLostToTheOwnersMoves)
{
    for (int round = 0; round < 200; ++round) {
        int runs = 0;
        TimedTask task(makeCountingTaskAction(runs), 5, 1000);
        // go is stored right after the thread starts, so the cancel falls somewhere during or
        // after the owner's 300 moves; 200 rounds vary where.
        std::atomic<bool> go{false};
        std::thread canceller([&] {
            while (!go.load()) std::this_thread::yield();
            task.cancel();
        });
        go.store(true);
        for (int turn = 0; turn < 100; ++turn) {
            // Return codes are ignored, because moves after the cancel may be refused; only the
            // final state is checked.
            task.setState(TaskState::kScheduled);
            task.setState(TaskState::kRunning);
            task.setState(TaskState::kRan);
        }
        canceller.join();
        EXPECT_EQ(task.state(), TaskState::kCancelled);
        EXPECT_EQ(task.setState(TaskState::kScheduled), QvError::eBadStatus);
        EXPECT_FALSE(task.canSchedule());
    }
}

TEST(TimedTaskTest, MakeTimedTaskConvertsMillisecondsAndRefusesBadActions)
{
    std::shared_ptr<ITimedTask> task;
    // A null action gives eNullPointer, and a cancelled one gives eBadParameter, leaving task
    // empty.
    EXPECT_EQ(makeTimedTask(nullptr, 1, 0, task), QvError::eNullPointer);
    int runs = 0;
    auto cancelled = makeCountingTaskAction(runs);
    cancelled->cancel();
    EXPECT_EQ(makeTimedTask(cancelled, 1, 0, task), QvError::eBadParameter);
    EXPECT_FALSE(task);

    ASSERT_EQ(makeTimedTask(makeCountingTaskAction(runs), 3, 7, task), QvError::eNoError);
    // A due time of 3 and a period of 7 become 3000 and 7000. A new task starts in state 0 in
    // kFixedDelay mode.
    EXPECT_EQ(task->time(), 3000);
    EXPECT_EQ(task->period(), 7000);
    EXPECT_EQ(task->periodMode(), ITimedTask::kFixedDelay);
    EXPECT_EQ(task->state(), 0);
    EXPECT_EQ(task->category(), ITask::kTimedCategory);
    EXPECT_TRUE(task->isPeriodic());
}

TEST(TimedTaskTest, FarTimesStayFar)
{
    constexpr int64 kMax = std::numeric_limits<int64>::max();
    struct Row
    {
        const char* name;
        int64 timeMs;
        int64 periodMs;
        int64 time;
        int64 period;
    };
    // Each product that overflows clamps. For example, (kMax / 1000 + 1) * 1000 exceeds kMax, so
    // the time is kMax, and min / 1000 - 1 gives min.
    const Row rows[] = {
        {"far due time", kMax / 1000 + 1, 0, kMax, 0},
        {"far period", 5, kMax / 1000 + 1, 5000, kMax},
        {"the farthest due time", kMax, 0, kMax, 0},
        {"negative overflow", std::numeric_limits<int64>::min() / 1000 - 1, 0, std::numeric_limits<int64>::min(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int runs = 0;
        std::shared_ptr<ITimedTask> task;
        ASSERT_EQ(makeTimedTask(makeCountingTaskAction(runs), row.timeMs, row.periodMs, task), QvError::eNoError);
        EXPECT_EQ(task->time(), row.time);
        EXPECT_EQ(task->period(), row.period);
        // A zero period gives a task that is not periodic.
        EXPECT_EQ(task->isPeriodic(), row.period > 0);
    }
}

} // namespace
} // namespace comm::schedule::task
