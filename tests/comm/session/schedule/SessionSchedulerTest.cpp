// The session scheduler over a fake poster and an injected platform clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/schedule/task/AbstractAction.h"
#include "comm/schedule/task/TaskState.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/session/schedule/SessionScheduler.h"
#include "comm/session/schedule/SessionTimer.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::session::schedule {
namespace {

namespace st = comm::schedule::task;

// The clock counts microseconds: kSecond is 1,000,000 and kStart is 1,000 seconds.
constexpr int64 kStart = 1000 * 1000 * 1000;
constexpr int64 kSecond = 1000 * 1000;

// Keeps only the tasks posted while answer is 2000. With any other answer the task is dropped and
// that code is returned, so live() lists accepted posts only.
class FakePoster final : public IQuantumPoster
{
public:
    int32 post(const std::shared_ptr<st::ITimedTask>& task) override
    {
        if (answer == 2000) posted.push_back(task);
        return answer;
    }
    // Due times of the posts not cancelled since.
    std::vector<int64> live() const
    {
        std::vector<int64> times;
        for (const auto& task : posted) {
            if (task->state() != st::TaskState::kCancelled) times.push_back(task->time());
        }
        return times;
    }

    std::vector<std::shared_ptr<st::ITimedTask>> posted;
    int32 answer = 2000;
};

// The id 9 matches the id that started() gives the scheduler and its quantum factory.
class QuietSession final : public IQuantumSession
{
public:
    int64 sessionId() const override { return 9; }
    void runQuantum() override {}
};

// A scheduled action that only counts how many quanta ran it.
class NothingAction final : public st::AbstractAction
{
public:
    NothingAction() : AbstractAction(st::kSessionAction) {}
    int32 run() override
    {
        ++runs;
        return 2000;
    }
    int runs = 0;
};

class SessionSchedulerTest : public testing::Test
{
protected:
    // Builds the scheduler for session 9 over the fixture's poster and starts it; start itself
    // posts one quantum.
    std::shared_ptr<SessionScheduler> started()
    {
        auto scheduler =
            std::make_shared<SessionScheduler>(9, std::make_shared<SessionQuantumFactory>(session), poster);
        EXPECT_EQ(scheduler->start(), 2000);
        return scheduler;
    }
    // Moves the fixture clock forward by the given number of microseconds.
    void advance(int64 microseconds) { clock.set(clock.now() + microseconds); }

    qvtest::ScheduleTestClock clock{kStart};
    std::shared_ptr<QuietSession> session = std::make_shared<QuietSession>();
    std::shared_ptr<FakePoster> poster = std::make_shared<FakePoster>();
};

TEST_F(SessionSchedulerTest, AnEmptyScheduleComesBackAfterTheHorizon)
{
    const auto scheduler = started();
    // After 3 s, a quantum with no tasks posts the next one at now plus 30 s: kStart + 3 s + 30 s
    // = kStart + 33 s.
    EXPECT_EQ(poster->live(), std::vector<int64>{kStart}) << "start wakes at once";
    advance(3 * kSecond);
    ASSERT_EQ(scheduler->reset(), 2000);
    ASSERT_EQ(scheduler->runQuantum(), 2000);
    EXPECT_EQ(poster->live(), std::vector<int64>{kStart + 33 * kSecond});
    EXPECT_EQ(scheduler->nextDue(), kStart + 33 * kSecond);
}

TEST_F(SessionSchedulerTest, AnEarlierTaskReplacesThePost)
{
    const auto scheduler = started();
    scheduler->reset();
    scheduler->runQuantum();
    advance(10 * kSecond);   // the quantum stands 20 s ahead
    // The quantum ran at kStart and posted for kStart + 30 s, which is 20 s ahead of the clock,
    // now at kStart + 10 s.
    ASSERT_EQ(poster->live(), std::vector<int64>{kStart + 30 * kSecond});

    const auto action = std::make_shared<NothingAction>();
    ASSERT_EQ(scheduler->schedule(std::make_shared<st::TimedTask>(action, clock.now() + 2 * kSecond)), 2000);
    // The task is due at kStart + 12 s, earlier than the posted 30 s, so the old post is cancelled
    // and one live post remains, at the task's time.
    EXPECT_EQ(poster->live(), std::vector<int64>{kStart + 12 * kSecond});

    // 3 ms earlier keeps the time but posts again.
    const std::size_t posts = poster->posted.size();
    ASSERT_EQ(scheduler->schedule(std::make_shared<st::TimedTask>(action, clock.now() + 2 * kSecond - 3000)), 2000);
    EXPECT_EQ(poster->posted.size(), posts + 1);
    // Still one live post at exactly kStart + 12 s, even though the new task is due at kStart +
    // 11.997 s.
    EXPECT_EQ(poster->live(), std::vector<int64>{kStart + 12 * kSecond});

    advance(2 * kSecond);
    scheduler->reset();
    scheduler->runQuantum();
    // At kStart + 12 s both tasks are due, the 11.997 s one and the 12 s one, so one quantum runs
    // the action twice.
    EXPECT_EQ(action->runs, 2) << "the due tasks ran in the quantum";
    // With no tasks left, the next post falls back to the 30 s horizon from now.
    EXPECT_EQ(poster->live(), std::vector<int64>{clock.now() + 30 * kSecond});
}

TEST_F(SessionSchedulerTest, ARequestWhileTheQuantumRunsOnlyMovesTheTime)
{
    const auto scheduler = started();
    const std::shared_ptr<st::ITimedTask> running = scheduler->postedTask();
    // Moving the posted task through kScheduled to kRunning puts the scheduler in the state of a
    // quantum that is running; both steps must answer 2000.
    ASSERT_EQ(running->setState(st::TaskState::kScheduled), 2000);
    ASSERT_EQ(running->setState(st::TaskState::kRunning), 2000);
    scheduler->reset();
    const std::size_t posts = poster->posted.size();
    const auto action = std::make_shared<NothingAction>();
    ASSERT_EQ(scheduler->schedule(std::make_shared<st::TimedTask>(action, clock.now() + 2 * kSecond)), 2000);
    // While the quantum runs, scheduling posts nothing new; only nextDue moves to the task's time.
    EXPECT_EQ(poster->posted.size(), posts);
    EXPECT_EQ(scheduler->nextDue(), clock.now() + 2 * kSecond);
}

TEST_F(SessionSchedulerTest, AFailedPostForgetsTheTimeAndStopIsFinal)
{
    qvtest::LogCapture log;
    const auto scheduler = started();
    poster->answer = 2007;
    // The poster's code 2007 is returned from wake, the due time is cleared to 0, and one log line
    // at level 3 records the failure.
    EXPECT_EQ(scheduler->wake(), 2007);
    EXPECT_EQ(scheduler->nextDue(), 0);
    EXPECT_EQ(log.countStartingWith(3, u"_postSchedule: failed to post next schedule for time "), 1u);

    EXPECT_EQ(scheduler->stop(), 2000);
    EXPECT_EQ(poster->live(), std::vector<int64>{}) << "stop cancels the posted quantum";
    const auto action = std::make_shared<NothingAction>();
    // After stop, schedule, wake, reset, runQuantum and start all answer 2021; only a repeated
    // stop still answers 2000.
    EXPECT_EQ(scheduler->schedule(std::make_shared<st::TimedTask>(action, clock.now())), 2021);
    EXPECT_EQ(scheduler->wake(), 2021);
    EXPECT_EQ(scheduler->reset(), 2021);
    EXPECT_EQ(scheduler->runQuantum(), 2021);
    EXPECT_EQ(scheduler->start(), 2021);
    EXPECT_EQ(scheduler->stop(), 2000);
}

TEST_F(SessionSchedulerTest, ItsNetWakesItAndTimersBringQuantaForward)
{
    const auto scheduler = started();
    scheduler->reset();
    scheduler->runQuantum();
    advance(kSecond);
    scheduler->notify(1);
    // A notify from the net posts a quantum for the current time.
    EXPECT_EQ(poster->live(), std::vector<int64>{clock.now()});

    // Two timers, indexed 0 and 1; only timer 1 gets a period, so only it is armed after attach.
    SessionTimer timers(2);
    timers.setPeriod(1, 5);
    timers.attach(scheduler.get());
    EXPECT_TRUE(timers.isArmed(1));
    EXPECT_FALSE(timers.isArmed(0));
    EXPECT_EQ(timers.remaining(1), 5);
    advance(4 * kSecond + 400 * 1000);
    // After 4.4 s of the 5 s period, the 0.6 s left reads as 1, so remaining rounds a partial
    // second up.
    EXPECT_EQ(timers.remaining(1), 1);
    EXPECT_FALSE(timers.hasFired(1));
    advance(600 * 1000);
    // The timer fires once the full 5 s has passed: 4.4 s plus 0.6 s.
    EXPECT_TRUE(timers.hasFired(1));
    timers.clearAll();
    EXPECT_FALSE(timers.hasFired(1));
}

} // namespace
} // namespace comm::session::schedule
