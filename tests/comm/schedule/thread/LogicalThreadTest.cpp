/*
 * Tests LogicalThread, which runs a scheduler over a set of application services. It runs either
 * on a PooledSchedulingProvider or, once bound to a SchedulerBinding, on a thread named by that
 * binding. Each test gets a fresh thread pool provider, a scheduling provider built on it, and a
 * fully assembled set of services. Work is posted as tasks that record into a ThreadRunLog, and
 * the test waits on that log. The cases cover state codes for start, bind, stop and join, and
 * starts that fail. They also cover joining a thread, or dropping its last reference, from inside
 * its own task, and the delay of tasks scheduled by other tasks. The last case sends a schedule
 * message from another thread's queues.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/provider/SingletonContainer.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/queues/QueuesService.h"
#include "comm/schedule/service/ScheduleMessage.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/schedule/thread/LogicalThread.h"
#include "comm/schedule/thread/SimpleThreadContext.h"
#include "comm/thread/ThreadPoolProvider.h"
#include "tests/support/comm/AssembledServices.h"
#include "tests/comm/schedule/thread/ThreadRunLog.h"
#include "tests/support/LogCapture.h"

using namespace comm::schedule;
using namespace comm::schedule::thread;
using comm::app::service::ApplicationServices;

namespace logical_thread_test {

class LogicalThreadTest : public testing::Test
{
protected:
    // Opens the global queues provider factory once for the suite, before any test assembles
    // services or loads a queues service.
    static void SetUpTestSuite() { comm::provider::SingletonContainer<comm::queues::QueuesProviderFactory>::global().open(); }

    // The execution pool is started before the scheduling provider that runs on it. The assembled
    // services also supply the scheduler config and stats that the bindings use.
    void SetUp() override
    {
        execution = std::make_shared<comm::thread::ThreadPoolProvider>();
        ASSERT_EQ(execution->init(nullptr, nullptr), 2000);
        ASSERT_EQ(execution->start(), 2000);
        provider = std::make_shared<PooledSchedulingProvider>(execution);
        ASSERT_EQ(provider->start(), 2000);

        qvtest::AssembledServices assembled;
        ASSERT_EQ(qvtest::assembleServices(assembled), 2000);
        services = assembled.services;
        schedulerConfig = assembled.config->scheduling.scheduler;
        schedulerStats = assembled.stats->scheduling.scheduler;
    }
    // Stops in reverse order of start: first the scheduling provider, then the pool it runs on,
    // joining each without a time limit.
    void TearDown() override
    {
        provider->stop();
        provider->join(-1);
        execution->stop();
        execution->join(-1);
    }

    std::shared_ptr<comm::thread::ThreadPoolProvider> execution;
    std::shared_ptr<PooledSchedulingProvider> provider;
    std::shared_ptr<ApplicationServices> services;
    std::shared_ptr<SchedulerConfig> schedulerConfig;
    std::shared_ptr<SchedulerStats> schedulerStats;
    std::shared_ptr<comm_thread_testing::ThreadRunLog> log = std::make_shared<comm_thread_testing::ThreadRunLog>();
};

} // namespace logical_thread_test

using namespace logical_thread_test;

TEST_F(LogicalThreadTest, PooledThreadRunsPostedTasksAndReportsItsStopOnce)
{
    qvtest::LogCapture capture;
    LogicalThread thread(u"worker", services, provider);
    // Before start, join gives 2019; a second start and a bind after start both give 2019 as well.
    EXPECT_EQ(thread.join(0), 2019) << "never started";
    ASSERT_EQ(thread.start(), 2000);
    EXPECT_EQ(thread.start(), 2019);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(thread.bind(std::make_shared<SimpleThreadContext>(u"late", 3)), 2019);

    ASSERT_EQ(comm_thread_testing::postRecordingTask(services, log), 2000);
    ASSERT_TRUE(log->waitForRuns(1));
    ASSERT_EQ(comm_thread_testing::postRecordingTask(services, log), 2000);
    ASSERT_TRUE(log->waitForRuns(2)) << "a task posted later wakes the scheduler";

    EXPECT_EQ(thread.stop(), 2000);
    EXPECT_EQ(thread.join(-1), 2000);
    // A second join also gives 2000, and each log line below still appears only once.
    EXPECT_EQ(thread.join(-1), 2000);
    EXPECT_TRUE(thread.isFinished());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.services(), nullptr) << "dropped after the first join";
    EXPECT_EQ(capture.count(1, u"start: starting pooled thread"), 1u);
    EXPECT_EQ(capture.count(1, u"join: successfully stopped thread"), 1u);
}

TEST_F(LogicalThreadTest, BoundThreadRunsOnItsOwnThreadUntilItsContextEnds)
{
    LogicalThread thread(u"bound", services, provider);
    const auto binding = std::make_shared<SchedulerBinding>(u"BoundWorker", 6, schedulerConfig, schedulerStats);
    // A null binding is refused with 2002, and a second binding once one is set is refused with
    // 2009.
    EXPECT_EQ(thread.bind(nullptr), 2002);
    ASSERT_EQ(thread.bind(binding), 2000);
    EXPECT_EQ(thread.bind(binding), 2009);
    ASSERT_EQ(thread.start(), 2000);

    ASSERT_EQ(comm_thread_testing::postRecordingTask(services, log), 2000);
    ASSERT_TRUE(log->waitForRuns(1));
    // The task runs on the thread named by the binding, not on a pool thread.
    EXPECT_EQ(log->threadName(), QvString(u"BoundWorker"));

    EXPECT_EQ(thread.stop(), 2000);
    EXPECT_EQ(thread.join(-1), 2000);
    // After the join the binding has begun and is no longer running, so its context ended along
    // with the thread.
    EXPECT_TRUE(binding->begun());
    EXPECT_FALSE(binding->running());
    EXPECT_TRUE(thread.isFinished());
}

TEST_F(LogicalThreadTest, FailedStartLeavesNoSchedulerThread)
{
    qvtest::LogCapture capture;
    // Null services fail start with 2021 and one level-3 log line.
    LogicalThread withoutServices(u"empty", nullptr, provider);
    EXPECT_EQ(withoutServices.start(), 2021);
    EXPECT_FALSE(withoutServices.isRunning());
    EXPECT_EQ(capture.countStartingWith(3, u"start: failed to start the thread"), 1u);

    // These services hold only the scheduling service, with no queues service, and start fails
    // with 2007.
    auto partial = std::make_shared<ApplicationServices>();
    std::shared_ptr<comm::thread::service::IThreadService> scheduling;
    services->getService(comm::thread::service::kSchedulingService, scheduling);
    partial->setService(comm::thread::service::kSchedulingService, scheduling);
    LogicalThread withoutQueues(u"partial", partial, provider);
    EXPECT_EQ(withoutQueues.start(), 2007);
    EXPECT_FALSE(withoutQueues.isRunning());
    EXPECT_EQ(withoutQueues.stop(), 2000) << "already stopped by the failed start";

    PooledSchedulingProvider idle(execution);
    // The no-op deleter lets a stack provider be passed as a shared_ptr without being deleted when
    // the thread drops it.
    LogicalThread notStaged(u"idle", services, std::shared_ptr<PooledSchedulingProvider>(&idle, [](auto*) {}));
    EXPECT_EQ(notStaged.start(), 2019) << "the provider was never started";
    EXPECT_EQ(capture.countStartingWith(3, u"_stageScheduler: failed to pool the thread's scheduler"), 1u);
}

namespace logical_thread_test {

// A pooled thread, or one bound to a context of its own.
struct ThreadKind
{
    const char* name;
    bool bound;
};
// Lets gtest print a parameter by its kind name.
void PrintTo(const ThreadKind& kind, std::ostream* out) { *out << kind.name; }

class LogicalThreadOwnTaskTest : public LogicalThreadTest, public testing::WithParamInterface<ThreadKind>
{
protected:
    // The bound kind binds before start, since a bind after start is refused. A failed start
    // returns null so tests can assert on it.
    std::shared_ptr<LogicalThread> makeStartedThread()
    {
        auto thread = std::make_shared<LogicalThread>(u"own", services, provider);
        if (GetParam().bound)
            thread->bind(std::make_shared<SchedulerBinding>(u"OwnBound", 6, schedulerConfig, schedulerStats));
        return thread->start() == 2000 ? thread : nullptr;
    }
};

} // namespace logical_thread_test

// The task stops and then joins its own thread: it gets 3002 at once instead of waiting out the
// 3000 ms, while a later join from the test thread still succeeds.
TEST_P(LogicalThreadOwnTaskTest, JoinFromItsOwnTaskAnswersAtOnce)
{
    const std::shared_ptr<LogicalThread> thread = makeStartedThread();
    ASSERT_NE(thread, nullptr);
    std::atomic<int32> joined{0};
    // The thread is captured by reference; the test keeps it alive until the task has recorded.
    ASSERT_EQ(comm_thread_testing::postFunctionTask(services, [this, &thread, &joined] {
                  thread->stop();
                  joined = thread->join(3000);
                  log->record();
                  return 2000;
              }),
              2000);
    ASSERT_TRUE(log->waitForRuns(1));
    EXPECT_EQ(joined.load(), 3002) << "eCantJoinCurrent, without waiting for the time-out";
    EXPECT_EQ(thread->join(-1), 2000) << "another thread still waits for the end";
}

TEST_P(LogicalThreadOwnTaskTest, LastReferenceDroppedInItsOwnTaskLetsTheTaskReturn)
{
    // A destructor that waits for its own iteration would hang: run it in a child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The slot gives the task the only strong reference, which it drops during its own iteration.
    // The exit codes 2, 3 and 1 show which step failed, and 0 means the task returned within 10 s.
    EXPECT_EXIT(
        {
            auto slot = std::make_shared<std::shared_ptr<LogicalThread>>(makeStartedThread());
            if (!*slot)
                std::_Exit(2);
            const int32 posted = comm_thread_testing::postFunctionTask(services, [this, slot] {
                slot->reset();
                log->record();
                return 2000;
            });
            if (posted != 2000)
                std::_Exit(3);
            // The task holds the only reference now.
            std::_Exit(log->waitForRunsWithin(1, std::chrono::seconds(10)) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The task sleeps 200 ms after recording, so a stop and join issued meanwhile must wait for that
// iteration to end.
TEST_P(LogicalThreadOwnTaskTest, JoinFromAnotherThreadWaitsForTheTaskToEnd)
{
    const std::shared_ptr<LogicalThread> thread = makeStartedThread();
    ASSERT_NE(thread, nullptr);
    std::atomic<bool> ended{false};
    ASSERT_EQ(comm_thread_testing::postFunctionTask(services, [this, &ended] {
                  log->record();
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  ended = true;
                  return 2000;
              }),
              2000);
    ASSERT_TRUE(log->waitForRuns(1));
    EXPECT_EQ(thread->stop(), 2000);
    EXPECT_EQ(thread->join(-1), 2000);
    EXPECT_TRUE(ended.load()) << "the join came back before the iteration ended";
}

// Runs every own-task test once for a pooled thread and once for a bound thread, naming each run
// by its kind.
INSTANTIATE_TEST_SUITE_P(Kinds, LogicalThreadOwnTaskTest,
                         testing::Values(ThreadKind{"Pooled", false}, ThreadKind{"Bound", true}),
                         [](const testing::TestParamInfo<ThreadKind>& info) { return info.param.name; });

// Each round posts a session task that schedules an inner task with zero delay; the inner task
// records the milliseconds from scheduling to running.
TEST_F(LogicalThreadTest, TaskScheduledByASessionTaskOnABoundThreadRunsWithoutTheLongWait)
{
    LogicalThread thread(u"bound", services, provider);
    ASSERT_EQ(thread.bind(std::make_shared<SchedulerBinding>(u"Delays", 6, schedulerConfig, schedulerStats)), 2000);
    ASSERT_EQ(thread.start(), 2000);
    using Clock = std::chrono::steady_clock;
    std::vector<int64> delaysMs;
    for (int round = 0; round < 5; ++round) {
        auto posted = std::make_shared<Clock::time_point>();
        auto inner = std::make_shared<task::FunctionAction>(task::kGenericAction, [this, posted, &delaysMs] {
            delaysMs.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *posted).count());
            log->record();
            return 2000;
        });
        auto outer = std::make_shared<task::FunctionAction>(task::kSessionAction, [posted, inner] {
            *posted = Clock::now();
            return task::scheduleAfter(inner, 0, 0, task::ITimedTask::kFixedDelay);
        });
        const ServicesScope scope(services);
        task::TaskPoster poster(services);
        ASSERT_EQ(task::postTimedTask(poster, outer, 0, 0, task::ITimedTask::kFixedDelay), 2000);
    }
    ASSERT_TRUE(log->waitForRuns(5));
    thread.stop();
    thread.join(-1);
    // After sorting the five delays, index 2 is the median, which must stay under 20 ms.
    std::sort(delaysMs.begin(), delaysMs.end());
    EXPECT_LT(delaysMs[2], 20) << "the median delay is the scheduler's long wait";
}

// A task created on the test thread is wrapped in a ScheduleMessage and posted by a separate
// QueuesService to the logical thread's queue, and it must run within 5 s.
TEST_F(LogicalThreadTest, ScheduleMessageFromAnotherThreadRunsOnTheLogicalThread)
{
    LogicalThread thread(u"receiver", services, provider);
    ASSERT_EQ(thread.start(), 2000);
    std::shared_ptr<comm::queues::QueuesService> queues;
    ASSERT_EQ(comm::thread::service::getService(comm::thread::service::kQueuesService, services, queues), 2000);
    // The queue id of the thread's own queues service is where the message is sent.
    const int32 target = queues->getQueueId();
    std::shared_ptr<task::FunctionAction> action;
    task::FunctionAction::create([this] { return log->record(), 2000; }, action);
    std::shared_ptr<task::ITimedTask> scheduled;
    ASSERT_EQ(task::makeTimedTask(action, 0, 0, scheduled), 2000);

    comm::queues::QueuesService sender;
    ASSERT_EQ(sender.load(), 2000);
    ASSERT_EQ(sender.postMessage(target, std::make_shared<comm::schedule::service::ScheduleMessage>(scheduled)), 2000);
    int32 flushed = 0;
    // push sends the messages the sender has queued; the count it reports is not checked.
    sender.push(flushed);
    EXPECT_TRUE(log->waitForRunsWithin(1, std::chrono::seconds(5))) << "the task never ran";
    thread.stop();
    thread.join(-1);
}
