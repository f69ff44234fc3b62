/*
 * Tests the thread-side coordinators using stub schedulers, thread handles, executors and idle
 * waits, under a test clock the test sets. BoundSchedulingCoordinator runs its scheduler on the
 * caller's turn once started, and afterwards only when nextRunLocked reports it due; it also
 * forwards the scheduler's notifications to an attached target. PooledSchedulingCoordinator posts
 * each iteration to an executor and keeps at most one in flight. WaitCoordinator visits its listed
 * coordinators on each run() and then waits, clamped between minWait and maxWait, unless a
 * notification came during the runs. ServiceRunner runs one target per turn and adds the elapsed
 * time to IdleStats.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <utility>
#include <memory>
#include <vector>

#include "comm/schedule/thread/BoundSchedulingCoordinator.h"
#include "comm/schedule/thread/PooledSchedulingCoordinator.h"
#include "comm/schedule/thread/ServiceRunner.h"
#include "comm/schedule/thread/WaitCoordinator.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace comm::schedule;
using namespace comm::schedule::thread;

namespace coordinator_test {

// A schedulable that counts its runs and answers a set next run.
class CountingSchedulableForCoordinators final : public IScheduler
{
public:
    // Calls onRun inside the iteration, so a test can act mid-run, such as notifying or moving the
    // clock, before runCode is answered.
    int32 run(int64 now) override
    {
        ++runs;
        lastRun = now;
        if (onRun)
            onRun();
        return runCode;
    }
    // Ignores the time passed in and answers whatever the test set in next.
    int64 nextRun(int64) override { return next; }
    // Keeps the notifiable the coordinator hands in, so a test can fire it as a scheduler would.
    int32 setNotifiable(std::shared_ptr<comm::notify::INotifiable> notifiable) override
    {
        this->notifiable = std::move(notifiable);
        return 2000;
    }

    std::atomic<int> runs{0};
    int64 lastRun = 0;
    int64 next = 0;
    int32 runCode = 2000;
    std::function<void()> onRun;
    std::shared_ptr<comm::notify::INotifiable> notifiable;
};

// A bound thread handle that records its calls.
class RecordingHandleForCoordinators final : public comm::thread::IJoinable
{
public:
    // Only counts calls and starts no thread, so the test itself drives the coordinator's run.
    int32 start() override { ++starts; return 2000; }
    int32 stop() override { ++stops; return 2000; }
    int32 join(int32) override { ++joins; return 2000; }
    int starts = 0;
    int stops = 0;
    int joins = 0;
};

// An executor that keeps the work until the test runs it.
class HoldingExecutorForCoordinators final : public comm::thread::IExecutor
{
public:
    // Keeps the work unrun; tests call held[i]->run() to act as the pool thread.
    int32 execute(std::shared_ptr<comm::thread::IRunnable> work) override
    {
        held.push_back(std::move(work));
        return 2000;
    }
    bool isRunning() override { return true; }
    bool isStopped() override { return false; }
    std::vector<std::shared_ptr<comm::thread::IRunnable>> held;
};

// The values are in the clock's units, which the comment in the WaitCoordinator cases gives as µs.
std::shared_ptr<IdleConfig> idleConfigForCoordinators(int64 minWait, int64 maxWait, int64 emptyWait)
{
    auto config = std::make_shared<IdleConfig>();
    config->minWait = minWait;
    config->maxWait = maxWait;
    config->emptyWait = emptyWait;
    return config;
}

} // namespace coordinator_test

using namespace coordinator_test;

TEST(BoundSchedulingCoordinatorTest, FirstRunAfterStartExecutesAndLaterRunsWaitForTheDueTime)
{
    qvtest::ScheduleTestClock clock(5000000);
    qvtest::LogCapture capture;
    auto schedulable = std::make_shared<CountingSchedulableForCoordinators>();
    auto handle = std::make_shared<RecordingHandleForCoordinators>();
    auto coordinator = std::make_shared<BoundSchedulingCoordinator>(schedulable, handle);
    // join before start answers 2019, the same code a second start gets below.
    EXPECT_EQ(coordinator->join(0), 2019);
    ASSERT_EQ(coordinator->start(), 2000);
    EXPECT_EQ(handle->starts, 1);
    EXPECT_EQ(coordinator->start(), 2019);

    // The first run after start calls the scheduler regardless of next.
    EXPECT_EQ(coordinator->run(5000000), 2000);
    EXPECT_EQ(schedulable->runs, 1);

    schedulable->next = 6000000;
    // nextRunLocked passes the scheduler's due time through. At 5500000 the run is before 6000000,
    // so the scheduler is not called.
    EXPECT_EQ(coordinator->nextRunLocked(5500000), 6000000);
    EXPECT_EQ(coordinator->run(5500000), 2000);
    EXPECT_EQ(schedulable->runs, 1);
    // The failing code 2020 is returned from run and logged once at level 1, with the code at the
    // head of the message; the loop counts those records.
    schedulable->runCode = 2020;
    EXPECT_EQ(coordinator->run(6000000), 2020);
    EXPECT_EQ(schedulable->runs, 2);
    std::size_t failures = 0;
    for (const qvtest::LoggedRecord& record : capture.snapshot())
        failures += record.level == 1 && record.message.rfind(u"run: failed to execute scheduler iteration [(2020)", 0) == 0;
    EXPECT_EQ(failures, 1u);

    EXPECT_EQ(coordinator->stop(), 2000);
    EXPECT_EQ(handle->stops, 1);
    // After stop, nextRunLocked answers 0 and run no longer calls the scheduler but still answers
    // 2000; join is forwarded to the handle.
    EXPECT_EQ(coordinator->nextRunLocked(7000000), 0);
    EXPECT_EQ(coordinator->run(7000000), 2000);
    EXPECT_EQ(schedulable->runs, 2);
    EXPECT_EQ(coordinator->join(-1), 2000);
    EXPECT_EQ(handle->joins, 1);
}

TEST(BoundSchedulingCoordinatorTest, StartNeedsABoundThreadAndAttachForwardsNotifications)
{
    qvtest::ScheduleTestClock clock(1000);
    auto schedulable = std::make_shared<CountingSchedulableForCoordinators>();
    auto unbound = std::make_shared<BoundSchedulingCoordinator>(schedulable);
    // With no bound handle, start answers 2021.
    EXPECT_EQ(unbound->start(), 2021);

    // notify sets pending, which takePending reads and clears.
    struct TargetForCoordinators final : ICoordinatorTarget
    {
        void notify() override { pending = true; ++notified; }
        void wake() override { ++woken; }
        bool takePending() override { return std::exchange(pending, false); }
        bool pending = false;
        int notified = 0;
        int woken = 0;
    };
    auto target = std::make_shared<TargetForCoordinators>();
    auto coordinator = std::make_shared<BoundSchedulingCoordinator>(schedulable,
                                                                    std::make_shared<RecordingHandleForCoordinators>());
    // A null target gives 2002, a second attach of the same target gives 2009, and attach after
    // stop gives 2019.
    EXPECT_EQ(coordinator->attach(nullptr), 2002);
    ASSERT_EQ(coordinator->attach(target), 2000);
    EXPECT_EQ(coordinator->attach(target), 2009);
    ASSERT_EQ(coordinator->start(), 2000);
    EXPECT_EQ(target->woken, 1) << "start wakes the driver";
    ASSERT_EQ(coordinator->run(1000), 2000);

    schedulable->next = 0;
    // With next at 0, nextRunLocked answers 0 until a notification is pending.
    EXPECT_EQ(coordinator->nextRunLocked(2000), 0);
    // This fires the notifiable the coordinator gave the scheduler, which reaches target->notify.
    // nextRunLocked then answers the time passed in, 3000.
    schedulable->notifiable->notify();
    EXPECT_EQ(target->notified, 1);
    EXPECT_EQ(coordinator->nextRunLocked(3000), 3000) << "a pending notification makes the next run due now";
    coordinator->stop();
    EXPECT_EQ(coordinator->attach(target), 2019);
    coordinator->join(-1);
}

TEST(PooledSchedulingCoordinatorTest, OneIterationInFlightAtATime)
{
    qvtest::ScheduleTestClock clock(1000);
    auto schedulable = std::make_shared<CountingSchedulableForCoordinators>();
    auto executor = std::make_shared<HoldingExecutorForCoordinators>();
    auto coordinator = std::make_shared<PooledSchedulingCoordinator>(schedulable, executor);
    ASSERT_EQ(coordinator->start(), 2000);

    // run posts an iteration to the executor instead of calling the scheduler. While it is held,
    // nextRunLocked answers 0 and further runs post nothing.
    EXPECT_EQ(coordinator->run(1000), 2000);
    ASSERT_EQ(executor->held.size(), 1u);
    EXPECT_EQ(coordinator->nextRunLocked(2000), 0);
    schedulable->next = 1500;
    EXPECT_EQ(coordinator->run(2000), 2000);
    EXPECT_EQ(executor->held.size(), 1u) << "no second iteration while one is in flight";

    // Running the held work calls the scheduler once. The due time 1500 is then reported, and
    // since 2000 is past it, the next run posts a second iteration.
    EXPECT_EQ(executor->held.front()->run(), 2000);
    EXPECT_EQ(schedulable->runs, 1);
    EXPECT_EQ(coordinator->nextRunLocked(2000), 1500);
    EXPECT_EQ(coordinator->run(2000), 2000);
    EXPECT_EQ(executor->held.size(), 2u);

    // Stopping cancels the iteration that has not run; join does not wait for it.
    EXPECT_EQ(coordinator->stop(), 2000);
    EXPECT_EQ(coordinator->join(-1), 2000);
    // The iteration cancelled by stop still answers 2000, but the scheduler is not called.
    EXPECT_EQ(executor->held.back()->run(), 2000);
    EXPECT_EQ(schedulable->runs, 1);
}

class WaitCoordinatorTest : public testing::Test
{
protected:
    // Each test gets its own clock starting at 10000000.
    void SetUp() override { clock = std::make_unique<qvtest::ScheduleTestClock>(10000000); }
    // Stops whatever a test left started; either pointer may still be null.
    void TearDown() override
    {
        if (coordinator)
            coordinator->stop();
        if (waiter)
            waiter->stop();
    }

    // waiter must already exist. The coordinator is replaced each call and is started before it is
    // added.
    void listCoordinator(int64 next)
    {
        schedulable = std::make_shared<CountingSchedulableForCoordinators>();
        schedulable->next = next;
        coordinator = std::make_shared<BoundSchedulingCoordinator>(schedulable,
                                                                   std::make_shared<RecordingHandleForCoordinators>());
        ASSERT_EQ(coordinator->start(), 2000);
        ASSERT_EQ(waiter->add(coordinator), 2000);
    }

    std::unique_ptr<qvtest::ScheduleTestClock> clock;
    std::shared_ptr<WaitCoordinator> waiter;
    std::shared_ptr<CountingSchedulableForCoordinators> schedulable;
    std::shared_ptr<BoundSchedulingCoordinator> coordinator;
};

TEST_F(WaitCoordinatorTest, WaitsUntilTheNextRunWithinMinimumAndMaximum)
{
    // Next run (relative to now), minWait, maxWait, expected wait; all in µs.
    const struct { int64 next; int64 minWait; int64 maxWait; int64 wait; } cases[] = {
        {2000, 1000, 3000, 2000},
        {100, 1000, 3000, 1000},
        {9000000, 1000, 3000, 3000},
    };
    for (const auto& c : cases) {
        waiter = std::make_shared<WaitCoordinator>(nullptr, idleConfigForCoordinators(c.minWait, c.maxWait, 4294967295000));
        ASSERT_EQ(waiter->start(), 2000);
        // The first run is due at once; the wait after it is next clamped to [minWait, maxWait].
        // 2000 stays 2000, 100 is raised to 1000, and 9000000 is cut to 3000.
        listCoordinator(clock->now() + c.next);
        EXPECT_EQ(waiter->run(), 2000);
        EXPECT_EQ(schedulable->runs, 1);
        EXPECT_EQ(waiter->stats()->waitTime, c.wait) << c.next;
        EXPECT_EQ(waiter->stats()->waitless, 0u);
        coordinator->stop();
        waiter->stop();
        // After both are stopped, run answers 2028.
        EXPECT_EQ(waiter->run(), 2028);
    }
}

TEST_F(WaitCoordinatorTest, NotificationDuringTheRunsSkipsTheSleep)
{
    waiter = std::make_shared<WaitCoordinator>(nullptr, idleConfigForCoordinators(1000, 4294967295000, 4294967295000));
    // run before start answers 2019.
    EXPECT_EQ(waiter->run(), 2019);
    ASSERT_EQ(waiter->start(), 2000);
    listCoordinator(clock->now() + 60000000);
    // A notify from inside the scheduler's run makes the turn waitless, with no wait or sleep time
    // recorded.
    schedulable->onRun = [this] { waiter->notify(); };
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(waiter->stats()->notifications, 1u);
    EXPECT_EQ(waiter->stats()->waitless, 1u);
    EXPECT_EQ(waiter->stats()->waitTime, 0);
    EXPECT_EQ(waiter->stats()->sleepTime, 0);
}

TEST_F(WaitCoordinatorTest, MaximumWaitOfZeroNeverSleeps)
{
    // With maxWait 0, no wait is recorded, even with the due time 60000000 away.
    waiter = std::make_shared<WaitCoordinator>(nullptr, idleConfigForCoordinators(1000, 0, 4294967295000));
    ASSERT_EQ(waiter->start(), 2000);
    listCoordinator(clock->now() + 60000000);
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(waiter->stats()->waitTime, 0);
    EXPECT_EQ(waiter->stats()->sleepTime, 0);
    EXPECT_EQ(waiter->stats()->notifications, 0u);
}

TEST_F(WaitCoordinatorTest, NothingListedSleepsUntilNotified)
{
    waiter = std::make_shared<WaitCoordinator>(nullptr, idleConfigForCoordinators(1000, 3000, 4294967295000));
    ASSERT_EQ(waiter->start(), 2000);
    // run is called on another thread because, with nothing listed, it may sleep until notified.
    std::future<int32> turn = std::async(std::launch::async, [this] { return waiter->run(); });
    // The notification may come before the turn clears its flag: repeat it until
    // the turn ends (it would sleep for ever otherwise).
    while (turn.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        waiter->notify();
    EXPECT_EQ(turn.get(), 2000);
    // Both outcomes are accepted, since the notify may race the start of the sleep.
    EXPECT_TRUE(waiter->stats()->waitTime == 4294967295000 || waiter->stats()->notifications == 1u)
        << "either slept the empty wait or was notified before the sleep";
}

// An idle wait that records its time-outs and wakes and ends as told.
class ScriptedIdleWait final : public IIdleWait
{
public:
    // Records each timeout and answers endsEarly as whether the wait ended before it.
    bool wait(uint32 timeoutMs) override
    {
        timeouts.push_back(timeoutMs);
        return endsEarly;
    }
    void wake() override { ++wakes; }

    std::vector<uint32> timeouts;
    bool endsEarly = false;
    std::atomic<int> wakes{0};
};

TEST_F(WaitCoordinatorTest, AnIdleWaitIsTheSleepAndWhenItEndsEarlyTheCoordinatorRunsAtTheNextTurn)
{
    waiter = std::make_shared<WaitCoordinator>(nullptr, idleConfigForCoordinators(1000, 3000, 4294967295000));
    const auto idle = std::make_shared<ScriptedIdleWait>();
    waiter->setIdleWait(idle);
    ASSERT_EQ(waiter->start(), 2000);
    listCoordinator(clock->now() + 60000000);

    // Both waits get 3, which is maxWait 3000 passed in milliseconds, since the due time is far
    // off.
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(schedulable->runs, 1) << "the first run is due at once";
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(schedulable->runs, 1) << "a wait that timed out leaves the run at its due time";
    EXPECT_EQ(idle->timeouts, (std::vector<uint32>{3, 3}));

    idle->endsEarly = true;
    // A wait that ended early does not run the scheduler on that turn; the next turn does, and the
    // turn after falls back to the due time.
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(schedulable->runs, 1);
    idle->endsEarly = false;
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(schedulable->runs, 2) << "the io that ended the wait is served";
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(schedulable->runs, 2);

    // Notifications wake the idle wait once until the next turn; one during the runs skips the sleep.
    const int wakes = idle->wakes;
    // Two notifies before the next turn wake the idle wait only once.
    waiter->notify();
    waiter->notify();
    EXPECT_EQ(idle->wakes, wakes + 1);
    idle->endsEarly = true;
    EXPECT_EQ(waiter->run(), 2000);
    idle->endsEarly = false;
    schedulable->onRun = [this] { waiter->notify(); };
    const std::size_t waits = idle->timeouts.size();
    // A notify during the runs wakes again but skips the wait call, and the stats count one
    // notification.
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(schedulable->runs, 3);
    EXPECT_EQ(idle->wakes, wakes + 2);
    EXPECT_EQ(idle->timeouts.size(), waits);
    EXPECT_EQ(waiter->stats()->notifications, 1u);
}

TEST(DetachRunnableTest, RemovesTheCoordinatorWhileBothLive)
{
    qvtest::ScheduleTestClock clock(1000);
    // maxWait 0 keeps the waiter's run from sleeping.
    auto waiter = std::make_shared<WaitCoordinator>(nullptr, idleConfigForCoordinators(1000, 0, 0));
    ASSERT_EQ(waiter->start(), 2000);
    auto schedulable = std::make_shared<CountingSchedulableForCoordinators>();
    auto coordinator = std::make_shared<PooledSchedulingCoordinator>(schedulable, std::make_shared<HoldingExecutorForCoordinators>());
    ASSERT_EQ(coordinator->start(), 2000);
    ASSERT_EQ(waiter->add(coordinator), 2000);
    // DetachRunnable removes the coordinator from the waiter, so the next turn does not visit it.
    ASSERT_EQ(DetachRunnable(waiter, coordinator).run(), 2000);
    EXPECT_EQ(waiter->run(), 2000);
    EXPECT_EQ(schedulable->runs, 0) << "a removed coordinator is not visited";
    coordinator->stop();
    waiter->stop();
}

TEST(ServiceRunnerTest, RunsItsTargetOnlyWhileRunningAndCountsTheTime)
{
    qvtest::ScheduleTestClock clock(1000);
    auto stats = std::make_shared<IdleStats>();
    ServiceRunner runner(stats);
    auto target = std::make_shared<CountingSchedulableForCoordinators>();
    // Each target run moves the clock on by 250, which the runner adds to totalTime.
    target->onRun = [&clock] { clock.set(clock.now() + 250); };
    // run answers 2019 before start, and 2021 once started but with no target set.
    EXPECT_EQ(runner.run(), 2019);
    ASSERT_EQ(runner.start(), 2000);
    EXPECT_EQ(runner.run(), 2021);
    EXPECT_EQ(runner.setTarget(nullptr), 2002);
    ASSERT_EQ(runner.setTarget(target), 2000);
    // A null target gives 2002, and setting the same target again gives 2009.
    EXPECT_EQ(runner.setTarget(target), 2009);
    EXPECT_EQ(runner.run(), 2000);
    EXPECT_EQ(target->runs, 1);
    // The target is handed the clock's time at the start of the turn.
    EXPECT_EQ(target->lastRun, 1000);
    EXPECT_EQ(stats->totalTime, 250);
    runner.clearTarget(target);
    // After clearTarget, run answers 2021 again; after stop, run gives 2028 and setTarget gives
    // 2019.
    EXPECT_EQ(runner.run(), 2021);
    runner.stop();
    EXPECT_EQ(runner.run(), 2028);
    EXPECT_EQ(runner.setTarget(target), 2019);
}
