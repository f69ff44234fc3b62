/*
 * Tests TaskScheduler with a ScriptedTestSchedule in its timed category. That schedule answers a
 * prepared ScheduleResult, records the wait each iteration hands it, and can run a hook in the
 * middle of an iteration to spend counter time or to call back into the scheduler. The counter
 * fixture makes iteration timing follow counter.value, so the hooks set the busy time. The cases
 * pin how nextRun is clamped from the result's nextDue, how the internal idle wait is handed out,
 * the logging of long iterations, refusals, waking the driver, and stop.
 */
#include "comm/schedule/task/TaskScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TimedTask.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::schedule::task {
namespace {

// A schedule that answers a prepared result, records the waits it saw, and
// may spend counter time or call back into the scheduler while it runs.
class ScriptedTestSchedule : public ITaskSchedule
{
public:
    int32 start() override { return 2000; }
    int32 stop() override { ++stops; return 2000; }
    int32 size() const override { return 0; }
    // Keeps every task it is offered and answers addAnswer, so a test can script a refusal.
    int32 add(std::shared_ptr<ITask> task) override
    {
        added.push_back(std::move(task));
        return addAnswer;
    }
    void run(ScheduleIteration& iteration, ScheduleResult& result) override
    {
        waits.push_back(iteration.wait());
        // The hook runs before the result is filled in, so time it spends counts as busy time for
        // the iteration.
        if (whileRunning) whileRunning();
        result = answer;
    }

    ScheduleResult answer;
    int32 addAnswer = 2000;
    std::vector<int64> waits;
    std::vector<std::shared_ptr<ITask>> added;
    std::function<void()> whileRunning;
    int stops = 0;
};

// Stands in for the driver and counts how often the scheduler wakes it.
class CountingTestNotifiable : public notify::INotifiable
{
public:
    void notify() override { ++count; }
    int count = 0;
};

class TaskSchedulerTest : public testing::Test
{
protected:
    TaskSchedulerTest()
    {
        // The 5 s maxWait caps every answer of nextRun.
        config->maxWait = 5000000;
        scheduler.addSchedule(ITask::kTimedCategory, schedule);
    }

    std::shared_ptr<TimedTask> newTask() { return std::make_shared<TimedTask>(nullptr, 10); }

    qvtest::ScheduleTestCounter counter;
    std::shared_ptr<SchedulerConfig> config = std::make_shared<SchedulerConfig>();
    std::shared_ptr<SchedulerStats> stats = std::make_shared<SchedulerStats>();
    TaskScheduler scheduler{config, stats};
    std::shared_ptr<ScriptedTestSchedule> schedule = std::make_shared<ScriptedTestSchedule>();
};

// Each row traced: kRunAgain gives now, kRunSoon gives now + 1000, kNothingDue gives now +
// maxWait, now + 7000 stays as it is, now + 9000000 is capped at now + 5000000, and now - 5 is
// raised to now.
TEST_F(TaskSchedulerTest, NextRunFollowsTheResultsNextDue)
{
    const int64 now = 1700000000000000;
    const struct
    {
        int64 nextDue;
        int64 expected;
    } cases[] = {
        {ScheduleResult::kRunAgain, now},
        {ScheduleResult::kRunSoon, now + 1000},
        {ScheduleResult::kNothingDue, now + 5000000},
        {now + 7000, now + 7000},
        {now + 9000000, now + 5000000},
        {now - 5, now},
    };
    for (const auto& entry : cases) {
        schedule->answer.nextDue = entry.nextDue;
        ASSERT_EQ(scheduler.run(now), 2000);
        EXPECT_EQ(scheduler.nextRun(now), entry.expected) << entry.nextDue;
    }
}

// With nextDue 30 ms ahead and maxWait at 20 ms, the second run gives only the first schedule a
// 20000 µs wait. The first run had no next wake yet, which counts as one waitless run. After the
// wait, nextRun answers the time it was asked.
TEST_F(TaskSchedulerTest, InternalIdleWaitIsBoundedAndSeenByTheFirstScheduleOnly)
{
    config->internalIdle = 1;
    config->minWait = 10000;
    config->maxWait = 20000;
    auto second = std::make_shared<ScriptedTestSchedule>();
    scheduler.addSchedule(0, second);
    const int64 now = 1700000000000000;
    schedule->answer.nextDue = now + 30000;
    scheduler.run(now);   // first run: no next wake yet, no wait
    scheduler.run(now);
    EXPECT_EQ(schedule->waits, (std::vector<int64>{0, 20000}));
    EXPECT_EQ(second->waits, (std::vector<int64>{0, 0}));
    EXPECT_EQ(scheduler.nextRun(now + 3), now + 3);
    EXPECT_EQ(stats->waitTime, 20000);
    EXPECT_EQ(stats->waitless, 1u);
}

// The hook spends 400 ms of counter. Less the 100 ms of sleep that leaves 300 ms, which reaches
// logThreshold and is logged. Less 150 ms it leaves 250 ms, which is not logged, and with no task
// executed that run counts as idle.
TEST_F(TaskSchedulerTest, ALongIterationIsLoggedWithItsBusyTimeLessSleep)
{
    qvtest::LogCapture capture;
    config->logThreshold = 300;
    config->longThreshold = 250;
    schedule->whileRunning = [this] { counter.value += 400000; };
    schedule->answer.sleep = 100000;
    schedule->answer.executed = 1;
    scheduler.run(1700000000000000);
    EXPECT_EQ(capture.count(1, u"ITER TIME = 300 ms"), 1u);
    EXPECT_EQ(stats->idleRuns, 0u);

    schedule->answer.sleep = 150000;
    schedule->answer.executed = 0;
    scheduler.run(1700000000000000);
    EXPECT_EQ(capture.count(1, u"ITER TIME = 250 ms"), 0u);
    EXPECT_EQ(stats->idleRuns, 1u);
}

TEST_F(TaskSchedulerTest, RefusesBadTasksAndDuplicateCategories)
{
    // The timed category is already taken, so the answer is 2009.
    EXPECT_EQ(scheduler.addSchedule(ITask::kTimedCategory, std::make_shared<ScriptedTestSchedule>()), 2009);
    EXPECT_EQ(scheduler.addSchedule(3, nullptr), 2002);
    // A schedule that is already listed is not added again under category 0, and category 0 still
    // has no schedule.
    EXPECT_EQ(scheduler.addSchedule(0, schedule), 2000);   // anonymous, already listed: not twice
    EXPECT_TRUE(scheduler.containsSchedule(schedule));
    EXPECT_FALSE(scheduler.hasSchedule(0));

    auto running = newTask();
    // Moving from 0 to 1 to 2 gives a state the scheduler refuses with 2019.
    running->setState(1);
    running->setState(2);
    EXPECT_EQ(scheduler.add(running), 2019);
    EXPECT_EQ(scheduler.add(nullptr), 2002);
    // The schedule's own refusal comes back as it is, and tasksScheduled counts only tasks that
    // were accepted.
    schedule->addAnswer = 2022;
    EXPECT_EQ(scheduler.add(newTask()), 2022);
    EXPECT_EQ(stats->tasksScheduled, 0u);

    TaskScheduler bare(config, stats);
    // With no timed schedule the task has nowhere to go, so the answer is 2008; a scheduler
    // without config refuses start with 2021.
    EXPECT_EQ(bare.add(newTask()), 2008);
    EXPECT_EQ(TaskScheduler(nullptr, stats).start(), 2021);
    EXPECT_EQ(bare.start(), 2000);
}

// Setting the same notifiable twice answers 2009. An add outside run wakes the driver once, and an
// add from inside run does not, though both count as scheduled.
TEST_F(TaskSchedulerTest, AddWakesTheDriverOnlyOutsideAnIteration)
{
    auto driver = std::make_shared<CountingTestNotifiable>();
    ASSERT_EQ(scheduler.setNotifiable(driver), 2000);
    EXPECT_EQ(scheduler.setNotifiable(driver), 2009);
    EXPECT_EQ(scheduler.add(newTask()), 2000);
    EXPECT_EQ(driver->count, 1);
    schedule->whileRunning = [this] { EXPECT_EQ(scheduler.add(newTask()), 2000); };
    scheduler.run(1700000000000000);
    EXPECT_EQ(driver->count, 1);
    EXPECT_EQ(stats->tasksScheduled, 2u);
}

// Stop calls each schedule's stop once, then drops the schedule from its category and from the
// list.
TEST_F(TaskSchedulerTest, StopStopsAndForgetsEverySchedule)
{
    EXPECT_EQ(scheduler.stop(), 2000);
    EXPECT_EQ(schedule->stops, 1);
    EXPECT_FALSE(scheduler.hasSchedule(ITask::kTimedCategory));
    EXPECT_FALSE(scheduler.containsSchedule(schedule));
}

} // namespace
} // namespace comm::schedule::task
