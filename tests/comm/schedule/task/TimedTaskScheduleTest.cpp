#include "comm/schedule/task/TimedTaskSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "comm/schedule/task/AbstractAction.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TaskScheduler.h"
#include "comm/schedule/task/TimedSchedule.h"
#include "comm/schedule/task/TimedTask.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::schedule::task {
namespace {

constexpr int64 kTimedTestStart = 1700000000000000;

// An action that records its runs, counts cancels and may do work of its own.
class RecordingTimedAction : public AbstractAction
{
public:
    RecordingTimedAction(std::vector<std::string>& log, std::string name, int32 type = kGenericAction)
        : AbstractAction(type), _log(log), _name(std::move(name))
    {
    }
    int32 run() override
    {
        const int32 cancelled = _checkCancelled();
        if (cancelled != 2000) return cancelled;
        _log.push_back(_name);
        if (work) work();
        return 2000;
    }
    void cancel() override
    {
        ++cancels;
        AbstractAction::cancel();
    }

    std::function<void()> work;
    int cancels = 0;

private:
    std::vector<std::string>& _log;
    std::string _name;
};

class TimedTaskScheduleTest : public testing::Test
{
protected:
    TimedTaskScheduleTest() { schedule.start(); }

    std::shared_ptr<TimedTask> addTask(const std::string& name, int64 due, int64 period = 0,
                                       int32 mode = ITimedTask::kFixedDelay)
    {
        auto action = std::make_shared<RecordingTimedAction>(runs, name);
        actions.push_back(action);
        auto task = std::make_shared<TimedTask>(action, due, period, mode);
        EXPECT_EQ(schedule.add(task), 2000);
        return task;
    }
    ScheduleResult runAt(int64 now, int64 budget = 0)
    {
        ScheduleIteration iteration(now, budget, 0);
        ScheduleResult result;
        schedule.run(iteration, result);
        return result;
    }
    ScheduleStats& stats()
    {
        std::shared_ptr<ScheduleStats> out;
        schedule.getStats(out);
        return *out;
    }

    qvtest::ScheduleTestCounter counter;
    qvtest::ScheduleTestClock clock{kTimedTestStart};
    TimedTaskSchedule schedule;
    std::vector<std::string> runs;
    std::vector<std::shared_ptr<RecordingTimedAction>> actions;
};

TEST_F(TimedTaskScheduleTest, EqualDueTimesRunInInsertionOrder)
{
    const int64 due = kTimedTestStart + 5000;
    addTask("b", due);
    addTask("a", due);
    clock.set(kTimedTestStart + 10);
    addTask("c", due);
    addTask("early", due - 1);
    const ScheduleResult result = runAt(due);
    EXPECT_EQ(runs, (std::vector<std::string>{"early", "b", "a", "c"}));
    EXPECT_EQ(result.executed, 4);
    EXPECT_EQ(result.nextDue, ScheduleResult::kNothingDue);
    EXPECT_EQ(stats().tasksExecuted, 4u);
}

// The earliest due time is the earliest of every queued task, whether it came
// in order or out of order.
TEST_F(TimedTaskScheduleTest, EarliestDueSeesTasksThatArrivedInOrderAndOutOfOrder)
{
    EXPECT_EQ(schedule.earliestDue(), 0);
    addTask("in order", kTimedTestStart + 3000);
    addTask("later", kTimedTestStart + 4000);
    EXPECT_EQ(schedule.earliestDue(), kTimedTestStart + 3000);
    addTask("out of order", kTimedTestStart + 2000);
    EXPECT_EQ(schedule.earliestDue(), kTimedTestStart + 2000);
    runAt(kTimedTestStart + 2000);
    EXPECT_EQ(schedule.earliestDue(), kTimedTestStart + 3000);
}

// Tasks that arrive in order and out of order, at moving insertion times, run
// in the order of due time, insertion time and insertion, however the runs cut
// the sequence.
TEST_F(TimedTaskScheduleTest, MixedArrivalsRunInDueThenInsertionOrder)
{
    struct Arrival
    {
        int64 due;
        int64 inserted;
        std::string name;
    };
    std::vector<Arrival> arrivals;
    std::mt19937 generator(43);
    std::uniform_int_distribution<int64> offset(1, 40);
    for (int index = 0; index < 300; ++index) {
        const int64 inserted = kTimedTestStart + index / 7;
        // Runs of one common delay broken by earlier and later ones.
        const int64 due = kTimedTestStart + (index % 5 == 0 ? offset(generator) : 20 + index / 7);
        // A due time already passed becomes the insertion time plus one.
        arrivals.push_back({std::max(due, inserted + 1), inserted, std::to_string(index)});
    }
    for (const Arrival& arrival : arrivals) {
        clock.set(arrival.inserted);
        addTask(arrival.name, arrival.due);
    }
    std::vector<Arrival> expected = arrivals;
    std::stable_sort(expected.begin(), expected.end(), [](const Arrival& a, const Arrival& b) {
        return a.due != b.due ? a.due < b.due : a.inserted < b.inserted;
    });
    std::vector<std::string> expectedNames;
    for (const Arrival& arrival : expected) expectedNames.push_back(arrival.name);

    int64 now = kTimedTestStart;
    while (runs.size() < arrivals.size() && now < kTimedTestStart + 100) {
        const ScheduleResult result = runAt(now += 3);
        if (runs.size() < arrivals.size()) {
            EXPECT_GT(result.nextDue, 0);
        }
    }
    EXPECT_EQ(runs, expectedNames);
    EXPECT_EQ(schedule.size(), 0);
}

TEST_F(TimedTaskScheduleTest, APastDueTimeBecomesInsertionPlusOne)
{
    auto task = addTask("late", kTimedTestStart - 500);
    EXPECT_EQ(task->time(), kTimedTestStart + 1);
    EXPECT_EQ(task->state(), 1);
    EXPECT_EQ(runAt(kTimedTestStart).executed, 0);
    EXPECT_EQ(runAt(kTimedTestStart + 1).executed, 1);
}

TEST_F(TimedTaskScheduleTest, PeriodicTasksAreRescheduledByTheirMode)
{
    const int64 due = kTimedTestStart + 1000;
    auto fixedRate = addTask("rate", due, 100000, ITimedTask::kFixedRate);
    auto fixedDelay = addTask("delay", due, 100000, ITimedTask::kFixedDelay);
    const int64 late = due + 350000;
    const ScheduleResult result = runAt(late);
    EXPECT_EQ(result.executed, 2);
    EXPECT_EQ(fixedRate->time(), due + 400000);
    EXPECT_EQ(fixedDelay->time(), late + 100000);
    EXPECT_EQ(fixedRate->state(), 1);
    EXPECT_EQ(result.waiting, 2);
    EXPECT_EQ(result.nextDue, due + 400000);
}

TEST_F(TimedTaskScheduleTest, AClockThatStepsBackBringsPeriodicTasksBackToOnePeriod)
{
    const int64 period = 200000;
    auto fixedDelay = addTask("delay", kTimedTestStart + period, period, ITimedTask::kFixedDelay);
    auto fixedRate = addTask("rate", kTimedTestStart + period, period, ITimedTask::kFixedRate);
    auto oneOff = addTask("once", kTimedTestStart + 5000000);
    ASSERT_EQ(runAt(kTimedTestStart + period).executed, 2);

    const int64 back = kTimedTestStart - 10000000; // ten seconds back
    const ScheduleResult result = runAt(back);
    EXPECT_EQ(result.executed, 0);
    EXPECT_EQ(result.nextDue, back + period);
    EXPECT_EQ(fixedDelay->time(), back + period);
    EXPECT_EQ(fixedRate->time(), back + period);
    EXPECT_EQ(oneOff->time(), kTimedTestStart + 5000000) << "a one-off task keeps its due time";
    EXPECT_EQ(runAt(back + period).executed, 2);
    EXPECT_EQ(fixedDelay->time(), back + 2 * period);
    EXPECT_EQ(fixedRate->time(), back + 2 * period);
}

// An iteration reads its time before the pass's earlier schedules run: a
// task they add is stamped later than the iteration, which is no step back.
TEST_F(TimedTaskScheduleTest, ATaskAddedAfterTheIterationReadItsTimeKeepsItsDueTime)
{
    const int64 period = 200000;
    const int64 iterationNow = kTimedTestStart;
    const int64 added = kTimedTestStart + 50;
    clock.set(added);
    auto paced = addTask("paced", added + period, period);
    const ScheduleResult result = runAt(iterationNow);
    EXPECT_EQ(result.executed, 0);
    EXPECT_EQ(paced->time(), added + period);
    EXPECT_EQ(result.nextDue, added + period);

    // The clock really stepping back is still followed.
    const int64 back = kTimedTestStart - 10000000;
    clock.set(back);
    EXPECT_EQ(runAt(back).nextDue, back + period);
    EXPECT_EQ(paced->time(), back + period);
}

// A task that stops its own schedule ends the run: the tasks still ready are
// cancelled, not run, and the schedule is left empty.
TEST_F(TimedTaskScheduleTest, ATaskThatStopsTheScheduleEndsTheRun)
{
    const int64 due = kTimedTestStart + 1000;
    addTask("stopper", due);
    addTask("after", due);
    actions[0]->work = [this] { schedule.stop(); };
    const ScheduleResult result = runAt(due);
    EXPECT_EQ(runs, (std::vector<std::string>{"stopper"}));
    EXPECT_EQ(result.executed, 1);
    EXPECT_EQ(actions[1]->cancels, 1);
    EXPECT_EQ(schedule.size(), 0);
}

// The stop comes in the middle of the walk and the schedule is the tasks' only
// owner: the task walked before it is cancelled too, and the stopper, a
// periodic task looked at again after its run, is still there to look at.
TEST_F(TimedTaskScheduleTest, AStopDuringTheWalkCancelsTheWalkedTasksToo)
{
    const int64 due = kTimedTestStart + 1000;
    addTask("walked", due);
    addTask("stopper", due, 500);
    addTask("after", due);
    actions[1]->work = [this] { schedule.stop(); };
    const ScheduleResult result = runAt(due);
    EXPECT_EQ(runs, (std::vector<std::string>{"walked", "stopper"}));
    EXPECT_EQ(result.executed, 2);
    for (const auto& action : actions) EXPECT_EQ(action->cancels, 1);
    EXPECT_EQ(schedule.size(), 0);
}

TEST_F(TimedTaskScheduleTest, BudgetUsedUpLeavesTheRestReadyAndAsksToRunAgain)
{
    const int64 due = kTimedTestStart + 1000;
    addTask("first", due);
    addTask("second", due);
    addTask("third", due);
    actions[0]->work = [this] { counter.value += 2000; };
    const ScheduleResult result = runAt(due, 1000);
    EXPECT_EQ(runs, (std::vector<std::string>{"first"}));
    EXPECT_EQ(result.executed, 1);
    EXPECT_EQ(result.ready, 2);
    EXPECT_EQ(result.nextDue, ScheduleResult::kRunAgain);
    EXPECT_EQ(stats().overBudget, 1u);
    EXPECT_EQ(stats().runAgain, 1u);
    EXPECT_EQ(stats().tasksRemaining, 2u);

    // Unbounded: everything due runs in one go.
    EXPECT_EQ(runAt(due, 0).executed, 2);
    EXPECT_EQ(runs.size(), 3u);
}

// One task per budget-limited run, with tasks falling due while the ready
// list still holds many: what stayed ready runs first, in its order, then the
// new arrivals in theirs, however long the list has been walked; a stop then
// cancels only what never ran.
TEST_F(TimedTaskScheduleTest, ReadyTasksKeepTheirOrderAcrossBudgetLimitedRunsAndLaterArrivals)
{
    const int64 due = kTimedTestStart + 1000;
    std::vector<std::string> expected;
    const auto addDue = [&](const std::string& name, int64 at) {
        addTask(name, at);
        expected.push_back(name);
        actions.back()->work = [this] { counter.value += 2000; };
    };
    for (int index = 0; index < 150; ++index) addDue("first " + std::to_string(index), due);
    for (int round = 0; round < 3; ++round) {
        for (int turn = 0; turn < 40; ++turn) {
            const ScheduleResult result = runAt(due + round, 1000);
            ASSERT_EQ(result.executed, 1);
            ASSERT_EQ(result.nextDue, ScheduleResult::kRunAgain);
        }
        for (int index = 0; index < 20; ++index) {
            addDue("arrival " + std::to_string(round) + "." + std::to_string(index), due + round + 1);
        }
    }
    EXPECT_EQ(schedule.size(), 150 + 60 - 120);
    EXPECT_EQ(runs, std::vector<std::string>(expected.begin(), expected.begin() + 120));

    for (int turn = 0; turn < 50; ++turn) runAt(due + 3, 1000);
    EXPECT_EQ(schedule.size(), 40);
    EXPECT_EQ(runs, std::vector<std::string>(expected.begin(), expected.begin() + 170));
    EXPECT_EQ(schedule.stop(), 2000);
    for (std::size_t index = 0; index < actions.size(); ++index) {
        EXPECT_EQ(actions[index]->cancels, index < 170 ? 0 : 1) << expected[index];
    }

    // Unbounded, the runs go on with whatever is added after the stop.
    schedule.start();
    addDue("after the stop", due + 4);
    EXPECT_EQ(runAt(due + 4).executed, 1);
    EXPECT_EQ(runs.back(), "after the stop");
}

TEST_F(TimedTaskScheduleTest, ACancelledReadyTaskIsDroppedWithoutRunning)
{
    const int64 due = kTimedTestStart + 1000;
    addTask("first", due);
    auto second = addTask("second", due);
    actions[0]->work = [&] {
        counter.value += 2000;
        second->cancel();
    };
    runAt(due, 1000);
    const ScheduleResult result = runAt(due, 1000);
    EXPECT_EQ(result.executed, 0);
    EXPECT_EQ(result.ready, 0);
    EXPECT_EQ(runs, (std::vector<std::string>{"first"}));
    EXPECT_EQ(schedule.size(), 0);
}

TEST_F(TimedTaskScheduleTest, StopCancelsEveryTaskOnce)
{
    const int64 due = kTimedTestStart + 1000;
    addTask("first", due);
    addTask("second", due);
    addTask("later", due + 9000000);
    actions[0]->work = [this] { counter.value += 2000; };
    runAt(due, 1000);   // one ran, one ready, one in the heap
    EXPECT_EQ(schedule.stop(), 2000);
    EXPECT_EQ(schedule.size(), 0);
    EXPECT_EQ(actions[0]->cancels, 0);
    EXPECT_EQ(actions[1]->cancels, 1);
    EXPECT_EQ(actions[2]->cancels, 1);
}

TEST_F(TimedTaskScheduleTest, RefusesTasksThatCannotBeScheduled)
{
    auto task = addTask("once", kTimedTestStart + 1000);
    EXPECT_EQ(schedule.add(task), 2019);
    EXPECT_EQ(schedule.add(nullptr), 2002);
}

TEST(TimedScheduleTest, RoutesByActionTypeAndRefusesUnknownTypes)
{
    qvtest::ScheduleTestClock clock{kTimedTestStart};
    qvtest::LogCapture capture;
    TimedSchedule::StatsSet stats;
    EXPECT_EQ(TimedSchedule(stats).start(), 2022);
    for (auto& entry : stats) entry = std::make_shared<ScheduleStats>();
    TimedSchedule timed(stats);
    ASSERT_EQ(timed.start(), 2000);

    std::vector<std::string> runs;
    auto session = std::make_shared<TimedTask>(std::make_shared<RecordingTimedAction>(runs, "s", kSessionAction), 5);
    EXPECT_EQ(timed.add(session), 2000);
    EXPECT_EQ(stats[kSessionAction]->tasksAdded, 1u);
    EXPECT_EQ(stats[kGenericAction]->tasksAdded, 0u);

    auto unknown = std::make_shared<TimedTask>(std::make_shared<RecordingTimedAction>(runs, "u", 4), 5);
    EXPECT_EQ(timed.add(unknown), 2008);
    EXPECT_EQ(capture.count(3, u"add: failed to add task with action type 4 [(2008) \"QvError::eNotFound\"]"), 1u);
    EXPECT_EQ(timed.size(), 1);
}

// The scheduler hands timed tasks it found schedulable straight to the
// schedules TimedSchedule made; a schedule of another maker in a type's place
// still takes that type, and every answer and log line stays that of add.
TEST(TimedScheduleTest, TheSchedulersRouteAnswersAsAddDoes)
{
    qvtest::ScheduleTestClock clock{kTimedTestStart};
    qvtest::LogCapture capture;
    TimedSchedule::StatsSet stats;
    for (auto& entry : stats) entry = std::make_shared<ScheduleStats>();
    auto timed = std::make_shared<TimedSchedule>(stats);
    auto foreign = std::make_shared<TimedTaskSchedule>();
    ASSERT_EQ(foreign->start(), 2000);
    ASSERT_EQ(timed->addSchedule(foreign), 2000);   // takes place 0, the generic type
    ASSERT_EQ(timed->start(), 2000);
    TaskScheduler scheduler(std::make_shared<SchedulerConfig>(), std::make_shared<SchedulerStats>());
    ASSERT_EQ(scheduler.addSchedule(ITask::kTimedCategory, timed), 2000);

    std::vector<std::string> runs;
    const auto taskOf = [&](int32 type) {
        return std::make_shared<TimedTask>(std::make_shared<RecordingTimedAction>(runs, "t", type), 5);
    };
    const auto generic = taskOf(kGenericAction);
    EXPECT_EQ(scheduler.add(generic), 2000);
    EXPECT_EQ(foreign->size(), 1);
    const auto session = taskOf(kSessionAction);
    EXPECT_EQ(scheduler.add(session), 2000);
    EXPECT_EQ(timed->schedules()[kSessionAction]->size(), 1);
    EXPECT_EQ(session->time(), kTimedTestStart + 1);

    EXPECT_EQ(scheduler.add(session), 2019);
    EXPECT_EQ(scheduler.add(taskOf(5)), 2008);   // five places: the foreign one and four made
    EXPECT_EQ(capture.count(3, u"add: failed to add task with action type 5 [(2008) \"QvError::eNotFound\"]"), 1u);
    EXPECT_EQ(timed->size(), 2);

    ASSERT_EQ(timed->stop(), 2000);
    EXPECT_EQ(generic->state(), 4);
    EXPECT_EQ(scheduler.add(taskOf(kSessionAction)), 2008);
    EXPECT_EQ(capture.count(3, u"add: failed to add task with action type 2 [(2008) \"QvError::eNotFound\"]"), 1u);
}

TEST(TimedScheduleTest, OneSchedulerRunsTimedTasksThroughItsIterations)
{
    qvtest::ScheduleTestCounter counter;
    qvtest::ScheduleTestClock clock{kTimedTestStart};
    TimedSchedule::StatsSet stats;
    for (auto& entry : stats) entry = std::make_shared<ScheduleStats>();
    auto timed = std::make_shared<TimedSchedule>(stats);
    ASSERT_EQ(timed->start(), 2000);
    auto config = std::make_shared<SchedulerConfig>();
    config->maxWait = 5000000;
    auto schedulerStats = std::make_shared<SchedulerStats>();
    TaskScheduler scheduler(config, schedulerStats);
    ASSERT_EQ(scheduler.addSchedule(ITask::kTimedCategory, timed), 2000);
    ASSERT_EQ(scheduler.start(), 2000);

    std::vector<std::string> runs;
    auto action = std::make_shared<RecordingTimedAction>(runs, "tick");
    auto task = std::make_shared<TimedTask>(action, kTimedTestStart + 100000, 100000, ITimedTask::kFixedRate);
    ASSERT_EQ(scheduler.add(task), 2000);
    EXPECT_EQ(schedulerStats->tasksScheduled, 1u);

    scheduler.run(kTimedTestStart + 450000);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(scheduler.nextRun(kTimedTestStart + 450000), kTimedTestStart + 500000);
    scheduler.stop();
    EXPECT_EQ(action->cancels, 1);
    EXPECT_EQ(task->state(), 4);
}

} // namespace
} // namespace comm::schedule::task
