/*
 * Drives JScheduler one turn at a time through runOnce, with a FakeSchedulerClock that records
 * each sleep and can be moved forward by hand. Tasks append ids to a shared journal vector, so
 * each test compares run order against an expected list: timed entries first, then triggered, then
 * posted. Other tests cover removal, periodic catch-up, nested passes and the release of queued
 * tasks. A second group runs real turns on a thread of their own, against a socket pair. It checks
 * that wakeUp, cross-thread triggers and finished inter-thread work end a 60-second wait early.
 */
#include "sockets/JScheduler/JScheduler.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvTask.h"
#include "sockets/JScheduler/JInterThreadTask.h"
#include "sockets/JScheduler/JLoopWakeUp.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jscheduler {
namespace {

using test::FakeSchedulerClock;
using test::journalTask;
using test::LambdaSchedulerTask;

// The clock is declared before the scheduler, so it is built first and can be handed to it; tests
// read the clock's recorded sleeps and advance it between turns.
class JSchedulerTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
};

// Returns an event that is already set, so its task is ready at the next turn; manualReset picks 1
// or 0 for the second constructor argument, and the 0 form is the one the scheduler's check clears
// (see AutoResetTriggerIsConsumedByTheTest).
std::shared_ptr<QvEvent> setEvent(bool manualReset)
{
    auto event = std::make_shared<QvEvent>(u"TestTrigger", manualReset ? 1 : 0);
    event->set();
    return event;
}

// The timed task (1) is due at 20, the triggered one (2) is ready and the posted one (3) is
// queued, so a turn of 20 sleeps, then runs the three in phase order; a second turn runs none,
// since each was single-shot.
TEST_F(JSchedulerTest, IdleTurnSleepsTheWholeTimeOutThenRunsTimedTriggeredAndPostedOnce)
{
    std::vector<int> journal;
    scheduler.postTask(journalTask(journal, 3));
    scheduler.addTriggeredTask(journalTask(journal, 2), setEvent(true));
    // Due only once the turn's sleep has passed.
    scheduler.scheduleTask(journalTask(journal, 1), 20);

    scheduler.runOnce(20);

    // A single recorded sleep of the full 20 shows that nothing was ready to end the wait earlier.
    EXPECT_EQ(std::vector<uint32>{20}, clock->sleeps());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), journal);

    scheduler.runOnce(20);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), journal);
}

// Due times are 5, 5, 5, 3 and 6: runOnce(4) brings the clock to 4, so only id 0 fires; runOnce(2)
// brings it to 6, so the three ties at 5 run in the order they were added, followed by id 4.
TEST_F(JSchedulerTest, TasksDueInTheSameMillisecondRunInSchedulingOrder)
{
    std::vector<int> journal;
    scheduler.scheduleTask(journalTask(journal, 1), 5);
    scheduler.scheduleTask(journalTask(journal, 2), 5);
    scheduler.scheduleTask(journalTask(journal, 3), 5);
    scheduler.scheduleTask(journalTask(journal, 0), 3);
    scheduler.scheduleTask(journalTask(journal, 4), 6);

    scheduler.runOnce(4);
    EXPECT_EQ(std::vector<int>{0}, journal);
    scheduler.runOnce(2);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), journal);
}

// The delay is (index*7)%5: index 1 gives 2, 2 gives 4, 3 gives 1, 4 gives 3, and 5 gives 0. Each
// of the five delays is therefore shared by 40 timers spread across the whole range.
TEST_F(JSchedulerTest, ManyTimersFireByDueTimeThenSchedulingOrderAndRemovedOnesNeverFire)
{
    // Due times cycle through a few values out of order, so that every due
    // time is shared by many timers added far apart.
    constexpr int kTimers = 200;
    std::vector<int> journal;
    std::vector<std::shared_ptr<ISchedulerTask>> tasks;
    for (int index = 0; index < kTimers; ++index) {
        tasks.push_back(journalTask(journal, index));
        scheduler.scheduleTask(tasks.back(), static_cast<uint32>((index * 7) % 5));
    }
    // Withdraws indices 0, 3, 6 and so on, leaving holes among the timers of every delay.
    for (int index = 0; index < kTimers; index += 3) scheduler.removeTask(tasks[static_cast<size_t>(index)]);

    // Ten ms passes the largest delay of 4, so every remaining timer is due in this one turn.
    scheduler.runOnce(10);

    // The expected order is grouped by delay first, then by index, because indices were added in
    // ascending order.
    std::vector<int> expected;
    for (int delay = 0; delay < 5; ++delay) {
        for (int index = 0; index < kTimers; ++index) {
            if ((index * 7) % 5 == delay && index % 3 != 0) expected.push_back(index);
        }
    }
    EXPECT_EQ(expected, journal);
}

// With a period of 100, the first due time is 100. After a 350 ms stall the clock is at 450, so
// the due times 200, 300 and 400 all run in one turn (4 runs). The next is due at 500, reached by
// runOnce(50).
TEST_F(JSchedulerTest, PeriodicTaskFirstRunsOnePeriodAfterTheCallAndCatchesUpAfterAStall)
{
    auto task = std::make_shared<LambdaSchedulerTask>();
    scheduler.schedulePeriodic(task, 100);

    scheduler.runOnce(99);
    EXPECT_EQ(0, task->runs());
    scheduler.runOnce(1);
    EXPECT_EQ(1, task->runs());

    // The loop stalls for 350 ms: due times +200, +300 and +400 have passed.
    clock->advance(350);
    scheduler.runOnce(0);
    EXPECT_EQ(4, task->runs());
    scheduler.runOnce(0);
    EXPECT_EQ(4, task->runs());
    scheduler.runOnce(50);
    EXPECT_EQ(5, task->runs());
}

// The body removes its own periodic entry on its first run; a 1000 ms jump that would cover many
// periods brings no second run.
TEST_F(JSchedulerTest, PeriodicTaskThatRemovesItselfNeverRunsAgain)
{
    auto task = std::make_shared<LambdaSchedulerTask>();
    std::weak_ptr<LambdaSchedulerTask> self = task;
    task->setBody([self](IScheduler& loop) { loop.removeTask(self.lock()); });
    scheduler.schedulePeriodic(task, 10);

    scheduler.runOnce(10);
    EXPECT_EQ(1, task->runs());
    clock->advance(1000);
    scheduler.runOnce(10);
    EXPECT_EQ(1, task->runs());
}

// Owned by the scheduler alone; removes itself and then still uses its own state.
class SelfRemovingTask final : public ISchedulerTask, public std::enable_shared_from_this<SelfRemovingTask>
{
public:
    // The task keeps a reference to the journal, so the journal must outlive every run of the
    // task.
    explicit SelfRemovingTask(std::vector<int>& journal) : _journal(journal) {}
    void run(IScheduler& loop) override
    {
        // shared_from_this needs the object to be owned by a shared_ptr. Because the scheduler may
        // hold the only owner, the journal push after the removal relies on the scheduler keeping
        // the task alive until run returns.
        loop.removeTask(shared_from_this());
        _journal.push_back(++_runs);
    }

private:
    std::vector<int>& _journal;
    int _runs = 0;
};

// The task is moved into the scheduler, leaving it the only owner. After one run the weak pointer
// has expired, showing the entry was dropped, and a later turn 100 ms on runs nothing.
TEST_F(JSchedulerTest, TaskOwnedOnlyByTheSchedulerLivesThroughTheRunInWhichItRemovesItself)
{
    for (const bool periodic : {false, true}) {
        std::vector<int> journal;
        auto task = std::make_shared<SelfRemovingTask>(journal);
        const std::weak_ptr<SelfRemovingTask> watch = task;
        if (periodic) scheduler.schedulePeriodic(std::move(task), 10);
        else scheduler.scheduleTask(std::move(task), 10);

        scheduler.runOnce(10);
        EXPECT_EQ(std::vector<int>{1}, journal) << periodic;
        EXPECT_TRUE(watch.expired()) << periodic;
        clock->advance(100);
        scheduler.runOnce(0);
        EXPECT_EQ(std::vector<int>{1}, journal) << periodic;
    }
}

// Each run reschedules the task with a delay of 0 while runs() is below 3. Ending with 3 runs in
// one turn shows that an entry added already due is reached in the same timed phase.
TEST_F(JSchedulerTest, TaskScheduledDuringTheTimedPhaseAndAlreadyDueRunsInTheSamePhase)
{
    auto task = std::make_shared<LambdaSchedulerTask>();
    std::weak_ptr<LambdaSchedulerTask> self = task;
    task->setBody([self](IScheduler& loop) {
        const std::shared_ptr<LambdaSchedulerTask> me = self.lock();
        if (me && me->runs() < 3) loop.scheduleTask(me, 0);
    });
    scheduler.scheduleTask(task, 0);

    scheduler.runOnce(0);
    EXPECT_EQ(3, task->runs());
}

// The trigger is manual-reset and starts clear, so the first turn runs nothing. A set leads to one
// run. A second set does not bring the task back, because its entry is removed when it runs.
TEST_F(JSchedulerTest, TriggeredTaskRunsOnceAndIsGoneUntilAddedAgain)
{
    auto task = std::make_shared<LambdaSchedulerTask>();
    auto trigger = std::make_shared<QvEvent>(u"Trigger", 1);
    scheduler.addTriggeredTask(task, trigger);

    scheduler.runOnce(0);
    EXPECT_EQ(0, task->runs());

    trigger->set();
    scheduler.runOnce(0);
    EXPECT_EQ(1, task->runs());
    trigger->set();
    scheduler.runOnce(0);
    EXPECT_EQ(1, task->runs());

    // The trigger is still set from the last set() because it is manual-reset, so adding the task
    // again runs it at the next turn with no new set.
    scheduler.addTriggeredTask(task, trigger);
    scheduler.runOnce(0);
    EXPECT_EQ(2, task->runs());
}

TEST_F(JSchedulerTest, AutoResetTriggerIsConsumedByTheTest)
{
    auto trigger = setEvent(false);
    scheduler.addTriggeredTask(std::make_shared<LambdaSchedulerTask>(), trigger);
    scheduler.runOnce(0);
    // An auto-reset event is cleared by the scheduler's readiness check itself, even though the
    // task does nothing.
    EXPECT_EQ(QvStatus::eNo, trigger->isSet().getCode());
}

// first adds late during the triggered pass; journal 1 then 2 shows the pass reaches entries
// appended while it walks.
TEST_F(JSchedulerTest, TriggeredTaskAddedDuringThePassIsReachedInIt)
{
    std::vector<int> journal;
    auto late = journalTask(journal, 2);
    auto first = std::make_shared<LambdaSchedulerTask>([&](IScheduler& loop) {
        journal.push_back(1);
        loop.addTriggeredTask(late, setEvent(true));
    });
    scheduler.addTriggeredTask(first, setEvent(true));

    scheduler.runOnce(0);
    EXPECT_EQ((std::vector<int>{1, 2}), journal);
}

// first removes second while the pass is on it; 2 never runs, yet the pass continues to 3.
TEST_F(JSchedulerTest, TaskRemovedDuringTheTriggeredPassDoesNotRunAndThePassGoesOn)
{
    std::vector<int> journal;
    auto second = journalTask(journal, 2);
    auto first = std::make_shared<LambdaSchedulerTask>([&](IScheduler& loop) {
        journal.push_back(1);
        loop.removeTask(second);
    });
    scheduler.addTriggeredTask(first, setEvent(true));
    scheduler.addTriggeredTask(second, setEvent(true));
    scheduler.addTriggeredTask(journalTask(journal, 3), setEvent(true));

    scheduler.runOnce(0);
    EXPECT_EQ((std::vector<int>{1, 3}), journal);
}

// The nesting task calls runOnce inside its own run. The nested pass runs only 2, without running
// the nesting task again, and the outer pass then finishes the task (3) without visiting 2 a
// second time. The entry for 4 waits on an unset event throughout.
TEST_F(JSchedulerTest, TriggeredPassNestedInATaskRunAndLaterPassesEachVisitEveryEntryOnce)
{
    std::vector<int> journal;
    auto nesting = std::make_shared<LambdaSchedulerTask>([&](IScheduler& loop) {
        journal.push_back(1);
        loop.runOnce(0);
        journal.push_back(3);
    });
    scheduler.addTriggeredTask(nesting, setEvent(true));
    scheduler.addTriggeredTask(journalTask(journal, 2), setEvent(true));
    auto waiting = std::make_shared<QvEvent>(u"Waiting", 1);
    scheduler.addTriggeredTask(journalTask(journal, 4), waiting);

    scheduler.runOnce(0);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), journal);

    // Each later pass reaches what is left and what is added, once.
    for (int pass = 0; pass < 3; ++pass) {
        journal.clear();
        scheduler.addTriggeredTask(journalTask(journal, 5), setEvent(true));
        scheduler.runOnce(0);
        EXPECT_EQ((std::vector<int>{5}), journal) << pass;
    }
    waiting->set();
    journal.clear();
    scheduler.runOnce(0);
    EXPECT_EQ((std::vector<int>{4}), journal);
}

// The second task is posted while the posted phase is running, and it still runs in that same
// turn.
TEST_F(JSchedulerTest, PostedTaskThatPostsAnotherRunsBothInTheSameTurn)
{
    std::vector<int> journal;
    auto second = journalTask(journal, 2);
    scheduler.postTask(std::make_shared<LambdaSchedulerTask>([&](IScheduler& loop) {
        journal.push_back(1);
        loop.postTask(second);
    }));

    scheduler.runOnce(0);
    EXPECT_EQ((std::vector<int>{1, 2}), journal);
}

// The task sits in two timed entries, two posted entries and two triggered entries. runOnce(10)
// would make both timed entries due. One run in total shows that removeTask dropped both timed and
// both posted entries but only the first triggered one.
TEST_F(JSchedulerTest, RemoveTaskWithdrawsEveryTimedAndPostedEntryButOnlyTheFirstTriggeredOne)
{
    auto task = std::make_shared<LambdaSchedulerTask>();
    scheduler.scheduleTask(task, 0);
    scheduler.schedulePeriodic(task, 5);
    scheduler.postTask(task);
    scheduler.postTask(task);
    scheduler.addTriggeredTask(task, setEvent(true));
    scheduler.addTriggeredTask(task, setEvent(true));

    scheduler.removeTask(task);
    scheduler.runOnce(10);
    EXPECT_EQ(1, task->runs());
}

// Each kind is left queued where it will not run: a timer of 1000, a period of 1000, a trigger
// never set, and a post with no turn. Each local task reference ends with its loop iteration, so
// once the scheduler is reset, expired weak pointers show it held the last references.
TEST_F(JSchedulerTest, DestructionReleasesEveryQueuedTask)
{
    std::vector<std::weak_ptr<LambdaSchedulerTask>> released;
    {
        auto local = std::make_unique<JScheduler>(clock);
        for (int kind = 0; kind < 4; ++kind) {
            auto task = std::make_shared<LambdaSchedulerTask>();
            released.push_back(task);
            if (kind == 0) local->scheduleTask(task, 1000);
            if (kind == 1) local->schedulePeriodic(task, 1000);
            if (kind == 2) local->addTriggeredTask(task, std::make_shared<QvEvent>(u"Never", 1));
            if (kind == 3) local->postTask(task);
        }
        local.reset();
    }
    for (const auto& task : released) EXPECT_TRUE(task.expired());
}

// A job that notes the thread it ran on.
class ThreadNotingJob final : public QvTask
{
public:
    // Passes a name and the value 7 to QvTask.
    ThreadNotingJob() : QvTask(u"ThreadNotingJob", 7) {}
    void run(QvResult& result, QvThread&) override
    {
        // threadId is written before the atomic store to ran. A reader that sees ran true
        // therefore also sees threadId.
        threadId = std::this_thread::get_id();
        result = QvResult(QvError::eNoError);
        ran = true;
    }
    std::atomic<bool> ran{false};
    std::thread::id threadId;
};

// runAsync must accept the job, and the job must then run on a thread other than the test's.
TEST_F(JSchedulerTest, RunAsyncRunsTheJobOnAPoolThread)
{
    auto job = std::make_shared<ThreadNotingJob>();
    EXPECT_EQ(QvError::eNoError, scheduler.runAsync(job).getCode());
    ASSERT_TRUE(test::eventually([&] { return job->ran.load(); }));
    EXPECT_NE(std::this_thread::get_id(), job->threadId);
}

// Work on the pool thread that waits for the test's go, then answers a chosen code;
// the triggered part notes what it delivered on the loop.
class GatedInterThreadTask final : public JInterThreadTask
{
public:
    // _answer becomes the code of the work result that is later delivered on the loop.
    explicit GatedInterThreadTask(int32 answer) : _answer(answer) {}

    using JInterThreadTask::run;
    // Runs on the loop once the work has finished. It records the result that doWork returned, the
    // thread it ran on and the delivery count.
    void run(IScheduler&) override
    {
        deliveredResult = getWorkResult().getCode();
        deliveredOn = std::this_thread::get_id();
        ++deliveries;
    }
    void open() { _gate = true; }

    std::atomic<bool> workDone{false};
    std::thread::id workThread;
    int32 deliveredResult = 0;
    std::thread::id deliveredOn;
    int deliveries = 0;

protected:
    // Spins with yields until the test calls open, so the test decides when the work ends.
    // workThread is written before workDone is set, so a reader that sees workDone true also sees
    // it.
    QvResult doWork() override
    {
        while (!_gate.load()) std::this_thread::yield();
        workThread = std::this_thread::get_id();
        workDone = true;
        return QvResult(_answer);
    }

private:
    const int32 _answer;
    std::atomic<bool> _gate{false};
};

// getWorkResult reads eIncomplete before the start. A turn while the gate is closed delivers
// nothing. After open, turns repeat until a delivery arrives, and it must be a single one carrying
// eTimeout, made on the test thread, from work done on another thread.
TEST_F(JSchedulerTest, InterThreadTaskWorksOnAPoolThreadAndDeliversOnTheLoop)
{
    auto task = std::make_shared<GatedInterThreadTask>(QvError::eTimeout);
    EXPECT_EQ(QvError::eIncomplete, task->getWorkResult().getCode());
    ASSERT_EQ(QvError::eNoError, scheduler.startInterThreadTask(task).getCode());
    scheduler.runOnce(0);
    EXPECT_EQ(0, task->deliveries);

    task->open();
    ASSERT_TRUE(test::eventually([&] {
        scheduler.runOnce(0);
        return task->deliveries > 0;
    }));
    EXPECT_EQ(1, task->deliveries);
    EXPECT_EQ(QvError::eTimeout, task->deliveredResult);
    EXPECT_EQ(std::this_thread::get_id(), task->deliveredOn);
    EXPECT_NE(std::this_thread::get_id(), task->workThread);
}

// Cancelled before the gate opens, the work still runs to the end and sets the trigger (wait(0)
// succeeds). The following turn still delivers nothing.
TEST_F(JSchedulerTest, CancelledInterThreadTaskFinishesItsWorkButIsNeverDelivered)
{
    auto task = std::make_shared<GatedInterThreadTask>(QvError::eNoError);
    ASSERT_EQ(QvError::eNoError, scheduler.startInterThreadTask(task).getCode());
    scheduler.cancelInterThreadTask(task);
    task->open();
    ASSERT_TRUE(test::eventually([&] { return task->workDone.load(); }));
    ASSERT_TRUE(test::eventually([&] { return task->getTrigger()->wait(0).succeeded(); }));

    scheduler.runOnce(0);
    EXPECT_EQ(0, task->deliveries);
}

// A listener of a socket that never becomes ready.
class SilentSocketEvent final : public ISocketEvent
{
public:
    // Never called in these tests; it exists so a socket can be watched for reading.
    void onSocketEvent(const std::shared_ptr<JSocket>&, uint32) override {}
};

// Runs one turn with a wait far longer than the test's patience on a thread of
// its own, calls handOver once that thread is started, and answers whether the
// turn ended within eventually's bound (the turn's thread is joined either way).
bool turnEndsEarly(JScheduler& loop, const std::function<void()>& handOver)
{
    std::atomic<bool> ended{false};
    // The thread captures ended and loop by reference; joining before return keeps those
    // references valid for the thread's whole life.
    std::thread turn([&] {
        loop.runOnce(60000);
        ended = true;
    });
    handOver();
    const bool early = test::eventually([&] { return ended.load(); });
    // When the turn did not end early, this join blocks until the 60000 ms wait runs out.
    turn.join();
    return early;
}

// Checks each case both idle and while a socket is watched. A wakeUp sent 20 ms into the turn ends
// the wait, and a wakeUp sent before runOnce is kept, so it ends the next turn's wait too.
TEST(JSchedulerWakeUpTest, AWakeUpEndsTheWaitOfAnIdleOrWatchingTurnAndOneMadeBeforeTheWaitIsNotLost)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    for (const bool watching : {false, true}) {
        SCOPED_TRACE(watching ? "watching a socket" : "idle");
        JScheduler loop;
        auto socket = std::make_shared<test::HandleSocket>(pair[0]);
        if (watching) {
            ASSERT_EQ(QvError::eNoError,
                      loop.setSocketListener(socket, ISocketEvent::kReadable, std::make_shared<SilentSocketEvent>())
                          .getCode());
        }
        EXPECT_TRUE(turnEndsEarly(loop, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            loop.wakeUp();
        }));
        loop.wakeUp();
        EXPECT_TRUE(turnEndsEarly(loop, [] {}));
        // Unregisters the socket before the loop is destroyed; the same pair[0] is wrapped again
        // in the second iteration.
        loop.setSocketListener(socket, 0, nullptr);
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

// A listener that counts the readiness it is handed.
class CountingSocketEvent final : public ISocketEvent
{
public:
    void onSocketEvent(const std::shared_ptr<JSocket>&, uint32) override { ++events; }
    std::atomic<int> events{0};
};

// Runs waitIdle with a wait far longer than the test's patience on a thread
// of its own; answers whether it ended within eventually's bound, and what
// it answered.
struct IdleWaitEnd
{
    // Result of test::eventually: whether waitIdle returned before the test gave up.
    bool withinBound = false;
    // waitIdle's return value.
    bool early = false;
    // waitIdle's out parameter, telling whether the other wake handle was readable.
    bool otherWoken = false;
};

IdleWaitEnd idleWait(JScheduler& loop, platform::net::Socket otherWake)
{
    IdleWaitEnd end;
    std::atomic<bool> ended{false};
    std::thread wait([&] {
        // end is written on the wait thread and read only after the join below, so the join orders
        // the two.
        end.early = loop.waitIdle(60000, otherWake, end.otherWoken);
        ended = true;
    });
    end.withinBound = test::eventually([&] { return ended.load(); });
    wait.join();
    return end;
}

// waitIdle returns true when a watched socket is readable or either wake-up fires. It never calls
// listeners; those hear only at the next runOnce.
TEST(JSchedulerWakeUpTest, AnIdleWaitEndsOnReadinessOrAWakeUpWithoutRunningAnything)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    JScheduler loop;
    auto socket = std::make_shared<test::HandleSocket>(pair[0]);
    const auto listener = std::make_shared<CountingSocketEvent>();
    ASSERT_EQ(QvError::eNoError, loop.setSocketListener(socket, ISocketEvent::kReadable, listener).getCode());
    JLoopWakeUp other;
    // Starts true, so the later EXPECT_FALSE shows waitIdle wrote false into it.
    bool otherWoken = true;

    // Bytes that arrived before the wait end it; the listener gets them at the next turn.
    ASSERT_EQ(1, ::write(pair[1], "x", 1));
    const IdleWaitEnd readable = idleWait(loop, other.getHandle());
    EXPECT_TRUE(readable.withinBound && readable.early);
    EXPECT_FALSE(readable.otherWoken);
    EXPECT_EQ(0, listener->events);
    loop.runOnce(0);
    EXPECT_EQ(1, listener->events);
    char byte = 0;
    // Reading the byte clears the readiness, so later waits cannot end because of it.
    ASSERT_EQ(1, ::read(pair[0], &byte, 1));

    // A wake-up made before the wait ends it and is drained by it.
    loop.wakeUp();
    const IdleWaitEnd woken = idleWait(loop, other.getHandle());
    EXPECT_TRUE(woken.withinBound && woken.early);
    // The loop's own wake-up was drained by the first wait, so a zero wait now finds nothing.
    EXPECT_FALSE(loop.waitIdle(0, other.getHandle(), otherWoken));
    EXPECT_FALSE(otherWoken);

    // The driver's wake-up ends it too and stays for its owner to drain.
    other.wake();
    // The other handle is not drained by waitIdle, so both waits end early with otherWoken true
    // until drain runs.
    for (int wait = 0; wait < 2; ++wait) {
        const IdleWaitEnd again = idleWait(loop, other.getHandle());
        EXPECT_TRUE(again.withinBound && again.early && again.otherWoken) << wait;
    }
    other.drain();
    EXPECT_FALSE(loop.waitIdle(0, other.getHandle(), otherWoken));
    // None of the waits delivered events: the count is still the single one from the runOnce.
    EXPECT_EQ(1, listener->events);

    loop.setSocketListener(socket, 0, nullptr);
    ::close(pair[0]);
    ::close(pair[1]);
}

// The work ends while the turn is waiting. The wait ends early, and the delivery happens in that
// same turn, counted after the turn's thread is joined.
TEST(JSchedulerWakeUpTest, InterThreadWorkThatEndsDuringTheWaitIsDeliveredInThatTurn)
{
    JScheduler loop;
    auto task = std::make_shared<GatedInterThreadTask>(QvError::eNoError);
    ASSERT_EQ(QvError::eNoError, loop.startInterThreadTask(task).getCode());
    EXPECT_TRUE(turnEndsEarly(loop, [&] { task->open(); }));
    EXPECT_EQ(1, task->deliveries);
}

// A triggered task that counts its runs.
class CountingTriggeredTask final : public JTriggeredTaskBase
{
public:
    // Passes a name and false to JTriggeredTaskBase.
    CountingTriggeredTask() : JTriggeredTaskBase(u"CountingTriggeredTask", false) {}
    void run(IScheduler&) override { ++runs; }
    std::atomic<int> runs{0};
};

// A fresh socket pair per iteration. fire is called on a third thread 20 ms into the wait, and it
// must end the wait of the idle turn and of the watching turn alike, with the task running once in
// that turn.
TEST(JSchedulerWakeUpTest, ATriggerFiredFromAnotherThreadEndsTheWaitAndItsTaskRunsInThatTurn)
{
    for (const bool watching : {false, true}) {
        SCOPED_TRACE(watching ? "watching a socket" : "idle");
        int pair[2] = {-1, -1};
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
        JScheduler loop;
        auto socket = std::make_shared<test::HandleSocket>(pair[0]);
        if (watching) {
            ASSERT_EQ(QvError::eNoError,
                      loop.setSocketListener(socket, ISocketEvent::kReadable, std::make_shared<SilentSocketEvent>())
                          .getCode());
        }
        const auto task = std::make_shared<CountingTriggeredTask>();
        loop.addTriggeredTask(task, task->getTrigger());
        EXPECT_TRUE(turnEndsEarly(loop, [&] {
            std::thread other([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                task->fire();
            });
            other.join();
        }));
        EXPECT_EQ(1, task->runs);
        loop.setSocketListener(socket, 0, nullptr);
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

// A fire before addTriggeredTask leaves the trigger set, so the task runs at the first turn. The
// task is then added again and the loop destroyed. A fire after that sets the trigger and runs
// nothing.
TEST(JSchedulerWakeUpTest, AFireBeforeRegistrationOrAfterTheLoopIsGoneOnlySetsTheTrigger)
{
    const auto task = std::make_shared<CountingTriggeredTask>();
    {
        JScheduler loop;
        task->fire();
        loop.addTriggeredTask(task, task->getTrigger());
        loop.runOnce(0);
        EXPECT_EQ(1, task->runs);
        loop.addTriggeredTask(task, task->getTrigger());
    }
    task->fire();
    EXPECT_EQ(QvStatus::eYes, task->getTrigger()->isSet().getCode());
    EXPECT_EQ(1, task->runs);
}

} // namespace
} // namespace sockets::jscheduler
