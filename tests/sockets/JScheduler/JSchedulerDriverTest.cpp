#include "sockets/JScheduler/JSchedulerDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jscheduler {
namespace j_scheduler_driver_test {
namespace {

using test::eventually;
using test::LambdaSchedulerTask;

constexpr uint32 kLoopTimeoutMs = 5;

uint32 currentThreadId()
{
    uint32 id = 0;
    QvThread::getCurrentThreadId(&id);
    return id;
}

// Notes the threads its hooks ran on; the start hook answers a chosen result,
// after waiting for `startHookGo` when it is given.
class HookedDriver final : public JSchedulerDriver
{
public:
    explicit HookedDriver(int32 startAnswer = QvError::eNoError, StartAnswer answer = StartAnswer::eAfterStartHook,
                          QvEvent* startHookGo = nullptr)
        : JSchedulerDriver(u"HookedDriver", kLoopTimeoutMs, nullptr, answer), _startAnswer(startAnswer),
          _startHookGo(startHookGo)
    {
    }

    std::atomic<uint32> startThread{0};
    std::atomic<uint32> stopThread{0};

protected:
    QvResult onThreadStart() override
    {
        if (_startHookGo) _startHookGo->wait(kInfinite);
        startThread = currentThreadId();
        if (_startAnswer == QvError::eNoError) return QvResult(QvError::eNoError);
        return QvResult(_startAnswer, u"hook refused");
    }
    void onThreadStop() override { stopThread = currentThreadId(); }

private:
    const int32 _startAnswer;
    QvEvent* const _startHookGo;
};

// A task that notes the thread it ran on.
std::shared_ptr<LambdaSchedulerTask> threadNotingTask(std::atomic<uint32>& thread)
{
    return std::make_shared<LambdaSchedulerTask>([&thread](IScheduler&) { thread = currentThreadId(); });
}

TEST(JSchedulerDriverTest, HooksAndInjectedTasksRunOnTheDriverThreadInInjectionOrder)
{
    // Before the driver: its tasks use them, and an assertion that ends the
    // test early stops the driver first.
    std::mutex lock;
    std::vector<int> journal;
    std::vector<uint32> threads;
    HookedDriver driver;
    ASSERT_EQ(QvError::eNoError, driver.start().getCode());
    EXPECT_EQ(driver.getThreadId(), driver.startThread.load());

    for (int label = 1; label <= 3; ++label) {
        ASSERT_EQ(QvError::eNoError, driver.injectTask(std::make_shared<LambdaSchedulerTask>([&, label](IScheduler&) {
                                                             std::lock_guard guard(lock);
                                                             journal.push_back(label);
                                                             threads.push_back(currentThreadId());
                                                         }),
                                                         false)
                                         .getCode());
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return journal.size() == 3;
    }));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), journal);
    for (uint32 thread : threads) EXPECT_EQ(driver.getThreadId(), thread);

    driver.stop();
    EXPECT_EQ(QvError::eNoError, driver.join().getCode());
    EXPECT_EQ(driver.getThreadId(), driver.stopThread.load());
}

// A triggered task with a trigger of its own.
class TestTriggeredTask final : public JTriggeredTaskBase
{
public:
    TestTriggeredTask() : JTriggeredTaskBase(u"TestTriggeredTask", true) {}
    void run(IScheduler&) override { thread = currentThreadId(); }
    std::atomic<uint32> thread{0};
};

TEST(JSchedulerDriverTest, InjectedTriggeredTaskRunsOnceItsTriggerIsSet)
{
    JSchedulerDriver driver(u"TriggeredDriver", kLoopTimeoutMs);
    ASSERT_EQ(QvError::eNoError, driver.start().getCode());
    auto task = std::make_shared<TestTriggeredTask>();
    ASSERT_EQ(QvError::eNoError, driver.injectTriggeredTask(task).getCode());
    task->getTrigger()->set();
    ASSERT_TRUE(eventually([&] { return task->thread.load() != 0; }));
    EXPECT_EQ(driver.getThreadId(), task->thread.load());
}

TEST(JSchedulerDriverTest, AnInjectionAndAStopEndTheLoopsWaitAtOnce)
{
    std::atomic<uint32> thread{0};   // outlives the driver, whose task writes it
    // A wait far longer than eventually's bound: only the wake-up can end it in time.
    JSchedulerDriver driver(u"WakingDriver", 60000);
    ASSERT_EQ(QvError::eNoError, driver.start().getCode());
    for (int round = 0; round < 3; ++round) {
        thread = 0;
        ASSERT_EQ(QvError::eNoError, driver.injectTask(threadNotingTask(thread), false).getCode());
        ASSERT_TRUE(eventually([&] { return thread.load() != 0; }));
    }
    driver.stop();
    ASSERT_TRUE(eventually([&] { return driver.isRunning().getCode() != QvStatus::eYes; }));
    EXPECT_EQ(QvError::eNoError, driver.join().getCode());
}

TEST(JSchedulerDriverTest, TasksInjectedBeforeStartRunOnceTheLoopRuns)
{
    std::atomic<uint32> thread{0};   // outlives the driver, whose task writes it
    JSchedulerDriver driver(u"EarlyDriver", kLoopTimeoutMs);
    ASSERT_EQ(QvError::eNoError, driver.injectTask(threadNotingTask(thread), false).getCode());
    ASSERT_EQ(QvError::eNoError, driver.start().getCode());
    ASSERT_TRUE(eventually([&] { return thread.load() != 0; }));
    EXPECT_EQ(driver.getThreadId(), thread.load());
}

TEST(JSchedulerDriverTest, AtStopOnlyRunAtStopInjectionsTheLoopHasNotTakenRunAndLaterOnesAreRefused)
{
    // Hold the loop in its posted phase, past the point where it takes injections.
    std::atomic<bool> holding{false};   // both outlive the driver, whose task uses them
    std::atomic<bool> release{false};
    JSchedulerDriver driver(u"StoppingDriver", kLoopTimeoutMs);
    ASSERT_EQ(QvError::eNoError, driver.start().getCode());

    auto hold = std::make_shared<LambdaSchedulerTask>([&](IScheduler&) {
        holding = true;
        while (!release.load()) QvThread::sleep(1);
    });
    driver.injectTask(std::make_shared<LambdaSchedulerTask>([hold](IScheduler& loop) { loop.postTask(hold); }),
                      false);
    ASSERT_TRUE(eventually([&] { return holding.load(); }));

    std::atomic<uint32> runAtStopThread{0};
    auto runAtStop = threadNotingTask(runAtStopThread);
    auto dropped = std::make_shared<LambdaSchedulerTask>();
    std::weak_ptr<LambdaSchedulerTask> droppedRef = dropped;
    EXPECT_EQ(QvError::eNoError, driver.injectTask(runAtStop, true).getCode());
    EXPECT_EQ(QvError::eNoError, driver.injectTask(dropped, false).getCode());
    driver.stop();

    auto late = std::make_shared<LambdaSchedulerTask>();
    const QvResult refused = driver.injectTask(late, true);
    EXPECT_EQ(QvError::eBadState, refused.getCode());
    EXPECT_NE(std::u16string::npos, std::u16string(refused.getMessage()).find(u"Scheduler is stopping"));
    EXPECT_EQ(QvError::eBadState, driver.injectTriggeredTask(std::make_shared<TestTriggeredTask>()).getCode());

    release = true;
    ASSERT_EQ(QvError::eNoError, driver.join().getCode());
    EXPECT_EQ(1, runAtStop->runs());
    EXPECT_EQ(driver.getThreadId(), runAtStopThread.load());
    dropped.reset();
    EXPECT_TRUE(droppedRef.expired());
    EXPECT_EQ(0, late->runs());
    EXPECT_EQ(QvError::eBadState, driver.injectTask(late, false).getCode());
}

TEST(JSchedulerDriverTest, FailingStartHookFailsStartAndTheLoopNeverRuns)
{
    HookedDriver driver(QvError::eNoAccess);
    auto early = std::make_shared<LambdaSchedulerTask>();
    driver.injectTask(early, true);

    const QvResult started = driver.start();
    EXPECT_EQ(QvError::eNoAccess, started.getCode());
    EXPECT_NE(std::u16string::npos, std::u16string(started.getMessage()).find(u"hook refused"));
    EXPECT_EQ(QvError::eNoError, driver.join().getCode());

    EXPECT_EQ(0, early->runs());
    EXPECT_EQ(0u, driver.stopThread.load());
    EXPECT_EQ(QvError::eBadState, driver.injectTask(std::make_shared<LambdaSchedulerTask>(), false).getCode());
}

// Once start has answered the hook's failure, nothing more is taken for a loop that
// never runs; repeated because the driver thread and the caller race for it.
TEST(JSchedulerDriverTest, AfterAFailedStartHookEveryInjectionIsRefused)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        HookedDriver driver(QvError::eNoAccess);
        ASSERT_EQ(QvError::eNoAccess, driver.start().getCode());
        auto task = std::make_shared<LambdaSchedulerTask>();
        ASSERT_EQ(QvError::eBadState, driver.injectTask(task, true).getCode()) << "attempt " << attempt;
        ASSERT_EQ(QvError::eBadState,
                  driver.injectTriggeredTask(std::make_shared<TestTriggeredTask>()).getCode());
        driver.join();
    }
}

TEST(JSchedulerDriverTest, AStartAnsweredAtOnceDoesNotWaitForTheStartHook)
{
    QvEvent go(u"StartHookGo", 1);
    std::atomic<uint32> thread{0};   // outlives the driver, whose task writes it
    HookedDriver driver(QvError::eNoError, JSchedulerDriver::StartAnswer::eAtOnce, &go);
    // The hook is held until after start has answered: start cannot have waited for it.
    ASSERT_EQ(QvError::eNoError, driver.start().getCode());
    EXPECT_EQ(0u, driver.startThread.load());
    ASSERT_EQ(QvError::eNoError, driver.injectTask(threadNotingTask(thread), false).getCode());
    go.set();
    ASSERT_TRUE(eventually([&] { return thread.load() != 0; }));
    EXPECT_EQ(driver.getThreadId(), driver.startThread.load());
    EXPECT_EQ(driver.getThreadId(), thread.load());
    driver.stop();
    EXPECT_EQ(QvError::eNoError, driver.join().getCode());
    EXPECT_EQ(driver.getThreadId(), driver.stopThread.load());
}

// A stop right after a start answered at once still lets the loop begin, run the
// run-at-stop injections and the stop hook; repeated because the stop and the
// new thread race for it.
TEST(JSchedulerDriverTest, AStopRightAfterAStartAnsweredAtOnceStillRunsTheLoopsEnd)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::atomic<uint32> runAtStopThread{0};   // outlives the driver, whose task writes it
        HookedDriver driver(QvError::eNoError, JSchedulerDriver::StartAnswer::eAtOnce);
        auto runAtStop = threadNotingTask(runAtStopThread);
        ASSERT_EQ(QvError::eNoError, driver.start().getCode());
        ASSERT_EQ(QvError::eNoError, driver.injectTask(runAtStop, true).getCode());
        driver.stop();
        ASSERT_EQ(QvError::eNoError, driver.join().getCode());
        ASSERT_EQ(1, runAtStop->runs()) << "attempt " << attempt;
        ASSERT_EQ(driver.getThreadId(), driver.stopThread.load()) << "attempt " << attempt;
        ASSERT_EQ(driver.getThreadId(), runAtStopThread.load()) << "attempt " << attempt;
    }
}

TEST(JSchedulerDriverTest, StopBeforeStartAndSecondStartDoNothingAndNullTasksAreRefused)
{
    std::atomic<uint32> thread{0};   // outlives the driver, whose task writes it
    JSchedulerDriver driver(u"IdleDriver", kLoopTimeoutMs);
    driver.stop();
    EXPECT_EQ(QvError::eNullPointer, driver.injectTask(nullptr, false).getCode());
    EXPECT_EQ(QvError::eNullPointer, driver.injectTriggeredTask(nullptr).getCode());
    ASSERT_EQ(QvError::eNoError, driver.start().getCode());
    // A second start leaves the running loop alone.
    EXPECT_EQ(QvThreadError::eNotInitialized, driver.start().getCode());
    ASSERT_EQ(QvError::eNoError, driver.injectTask(threadNotingTask(thread), false).getCode());
    ASSERT_TRUE(eventually([&] { return thread.load() != 0; }));
}

TEST(JSchedulerDriverTest, DestroyingARunningDriverStopsAndJoinsIt)
{
    std::atomic<uint32> thread{0};
    auto driver = std::make_unique<JSchedulerDriver>(u"DroppedDriver", kLoopTimeoutMs);
    ASSERT_EQ(QvError::eNoError, driver->start().getCode());
    driver->injectTask(threadNotingTask(thread), false);
    ASSERT_TRUE(eventually([&] { return thread.load() != 0; }));
    driver.reset();
}

} // namespace
} // namespace j_scheduler_driver_test
} // namespace sockets::jscheduler
