/*
 * Checks QvDynamicThreadPool, built from a name, an initial worker count, a maximum worker count
 * and an idle limit. Workers start only when a task finds none idle, never beyond the maximum, and
 * temporary workers past the initial ones end after sitting idle. Each worker's log name is the
 * pool name with its index, plus the name and id of the task it is running. stop cancels queued
 * tasks and refuses new ones, and destruction stops a pool that was not stopped. BlockingTasks
 * makes tasks that record which thread ran them and then block, so the tests can count how many
 * run at once.
 */
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvThreadLogIdentity.h"
#include "runtime/Shared/Threads/QvEmptyTask.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::eventually;
using qvtest::Gate;
using qvtest::LambdaTask;

// Tasks that note who ran them and block until released.
class BlockingTasks
{
public:
    // Each task records the worker's log name and thread id under _lock, counts itself started and
    // then blocks on _release. All tasks made by one object wait on the same gate, so a single
    // release frees them all.
    std::shared_ptr<LambdaTask> make(const QvChar* name, int32 id)
    {
        return std::make_shared<LambdaTask>(name, id, [this](QvThread&) {
            uint32 threadId = 0;
            QvThread::getCurrentThreadId(&threadId);
            {
                std::lock_guard guard(_lock);
                _logNames.push_back(qvtest::currentThreadLogName());
                _threadIds.push_back(threadId);
            }
            // Counted only after recording, so once started() reaches n, n names and ids are
            // already stored.
            ++_started;
            _release.waitOpen();
            return QvResult(QvError::eNoError);
        });
    }

    int started() const { return _started.load(); }
    void release() { _release.open(); }
    std::vector<std::u16string> logNames()
    {
        std::lock_guard guard(_lock);
        return _logNames;
    }
    std::vector<uint32> threadIds()
    {
        std::lock_guard guard(_lock);
        return _threadIds;
    }

private:
    std::atomic<int> _started{0};
    Gate _release;
    std::mutex _lock;
    std::vector<std::u16string> _logNames;
    std::vector<uint32> _threadIds;
};

TEST(QvDynamicThreadPoolTest, TwoTasksAtOnceStartASecondWorker)
{
    // One initial worker, at most ten.
    QvDynamicThreadPool pool(u"Pool", 1, 10, 1000);
    BlockingTasks tasks;
    ASSERT_EQ(pool.addTask(tasks.make(u"First", 1)).getCode(), QvError::eNoError);
    ASSERT_EQ(pool.addTask(tasks.make(u"Second", 2)).getCode(), QvError::eNoError);
    // Both run at the same time: the one kept worker could not do that alone.
    ASSERT_TRUE(eventually([&] { return tasks.started() == 2; }));
    tasks.release();
    pool.stop();
    const auto names = tasks.logNames();
    ASSERT_EQ(names.size(), 2u);
    for (const std::u16string& name : names) {
        EXPECT_EQ(name.rfind(u"Pool(", 0), 0u);
        // The names have the form "Pool(<index>)(<task>)(<id>)"; the two tasks may land on either
        // worker, so either suffix is accepted.
        EXPECT_TRUE(name.ends_with(u")(First)(1)") || name.ends_with(u")(Second)(2)")) << qvtest::utf8(name.c_str());
    }
    const auto ids = tasks.threadIds();
    EXPECT_NE(ids[0], ids[1]);
}

TEST(QvDynamicThreadPoolTest, ElevenLongTasksKeepTenWorkersBusyAndOneWaits)
{
    QvDynamicThreadPool pool(u"Ten", 1, 10, 1000);
    BlockingTasks tasks;
    std::vector<std::shared_ptr<LambdaTask>> queued;
    for (int32 i = 0; i < 11; ++i) {
        queued.push_back(tasks.make(u"Long", i));
        pool.addTask(queued.back());
    }
    ASSERT_TRUE(eventually([&] { return tasks.started() == 10; }));
    // There is no eleventh worker: one task is still waiting.
    EXPECT_EQ(tasks.started(), 10);
    int waiting = 0;
    // None of the eleven can complete yet: ten are blocked on the gate and the eleventh is still
    // queued.
    for (const auto& task : queued) waiting += task->waitForCompletion(0).getCode() == QvError::eTimeout;
    EXPECT_EQ(waiting, 11);
    tasks.release();
    for (const auto& task : queued) EXPECT_EQ(task->waitForCompletion(QvSync::kInfinite).getCode(), QvError::eNoError);
    EXPECT_EQ(tasks.started(), 11);
    const auto ids = tasks.threadIds();
    // Eleven tasks ran on exactly ten distinct threads, so the eleventh reused a worker.
    EXPECT_EQ(std::set<uint32>(ids.begin(), ids.end()).size(), 10u);
    pool.stop();
}

TEST(QvDynamicThreadPoolTest, LogLinesOfATaskNameThePoolWorkerAndTask)
{
    QvDynamicThreadPool pool(u"Named", 1, 1, 1000);
    qvtest::LogRecorder log;
    auto probe = std::make_shared<LambdaTask>(u"Probe", 77, [](QvThread&) {
        QvDebug::logMessage(1, nullptr, nullptr, u"probe");
        return QvResult(QvError::eNoError);
    });
    pool.addTask(probe);
    ASSERT_EQ(probe->waitForCompletion(QvSync::kInfinite).getCode(), QvError::eNoError);
    const auto records = log.find(u"probe");
    ASSERT_EQ(records.size(), 1u);
    // The only worker has index 1, followed by the running task's name and id.
    EXPECT_EQ(records[0].thread, u"Named(1)(Probe)(77)");
    pool.stop();
}

// The log name of another thread, read on that thread inside a signal handler
// the way a crash report reads it.
QvChar gPeekedName[256];
sem_t gNamePeeked;

// Runs on the signalled thread. A copy of 256 or more characters is cut by writing the terminator
// at 255; for example, a length of 300 ends at index 255.
void peekLogName(int)
{
    const size_t length = QvThreadLogIdentity::copyForCrashReport(gPeekedName, 256);
    gPeekedName[length < 256 ? length : 255] = 0;
    sem_post(&gNamePeeked);
}

// Installs the handler, signals exactly that thread with tgkill so the handler reads its own
// identity, waits for the handler and then restores the previous handler. Returns an empty name if
// the signal cannot be sent.
std::u16string logNameOfThread(uint32 threadId)
{
    const int signalNumber = SIGRTMIN + 4;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = peekLogName;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, &previous);
    sem_init(&gNamePeeked, 0, 0);
    std::u16string name;
    if (syscall(SYS_tgkill, getpid(), threadId, signalNumber) == 0) {
        // sem_wait can fail when interrupted, so it is retried until it succeeds.
        while (sem_wait(&gNamePeeked) != 0) {
        }
        name = gPeekedName;
    }
    sem_destroy(&gNamePeeked);
    sigaction(signalNumber, &previous, nullptr);
    return name;
}

TEST(QvDynamicThreadPoolTest, WorkerWaitingForWorkNamesThePoolAndItsIndex)
{
    QvDynamicThreadPool pool(u"Waiting", 1, 1, 1000);
    uint32 workerId = 0;
    auto task = std::make_shared<LambdaTask>(u"Once", 1, [&](QvThread&) {
        QvThread::getCurrentThreadId(&workerId);
        return QvResult(QvError::eNoError);
    });
    pool.addTask(task);
    ASSERT_EQ(task->waitForCompletion(QvSync::kInfinite).getCode(), QvError::eNoError);
    // Right after the task the worker may still carry the task's name; once it
    // waits for the next task it carries the pool's name and its index.
    EXPECT_TRUE(eventually([&] { return logNameOfThread(workerId) == u"Waiting(1)"; }));
    pool.stop();
}

TEST(QvDynamicThreadPoolTest, OnlyItsOwnWorkersAreWorkerThreads)
{
    QvDynamicThreadPool pool(u"Own", 1, 1, 1000);
    QvDynamicThreadPool other(u"Other", 1, 1, 1000);
    bool onOwnWorker = false;
    // Starts as true, so the check fails unless the task actually ran and cleared it.
    bool onOtherWorker = true;
    auto task = std::make_shared<LambdaTask>(u"Probe", 1, [&](QvThread&) {
        onOwnWorker = pool.isWorkerThread();
        onOtherWorker = other.isWorkerThread();
        return QvResult(QvError::eNoError);
    });
    pool.addTask(task);
    ASSERT_EQ(task->waitForCompletion(QvSync::kInfinite).getCode(), QvError::eNoError);
    EXPECT_TRUE(onOwnWorker);
    EXPECT_FALSE(onOtherWorker);
    EXPECT_FALSE(pool.isWorkerThread());
    pool.stop();
    other.stop();
}

TEST(QvDynamicThreadPoolTest, StopCancelsQueuedTasksAndRefusesNewOnes)
{
    QvDynamicThreadPool pool(u"Stopping", 1, 1, 1000);
    BlockingTasks tasks;
    auto running = tasks.make(u"Running", 1);
    pool.addTask(running);
    ASSERT_TRUE(eventually([&] { return tasks.started() == 1; }));
    std::vector<std::shared_ptr<QvEmptyTask>> queued(3);
    for (auto& task : queued) {
        task = std::make_shared<QvEmptyTask>();
        pool.addTask(task);
    }
    // The release comes while stop is already running, so stop has to wait for the running task
    // while it cancels the queued ones.
    std::thread releaser([&] {
        QvThread::sleep(10);
        tasks.release();
    });
    EXPECT_EQ(pool.stop().getCode(), QvError::eNoError);
    releaser.join();
    EXPECT_EQ(running->getResult().getCode(), QvError::eNoError);
    for (auto& task : queued) {
        // A canceled task counts as complete, so a zero wait succeeds; its result is eCanceled.
        EXPECT_EQ(task->waitForCompletion(0).getCode(), QvError::eNoError);
        EXPECT_EQ(task->getResult().getCode(), QvThreadError::eCanceled);
    }
    auto late = std::make_shared<QvEmptyTask>();
    EXPECT_EQ(pool.addTask(late).getCode(), QvError::eSomeError);
    // A refused task is left untouched, so its result keeps the incomplete state.
    EXPECT_EQ(late->getResult().getCode(), QvError::eIncomplete);
    EXPECT_EQ(pool.addTask(nullptr).getCode(), QvError::eNullPointer);
}

TEST(QvDynamicThreadPoolTest, IdleTemporaryWorkerEndsAndItsSlotIsReused)
{
    // ticks.advance drives the clock that the pool's idle wait measures, so the idle limit passes
    // without real waiting.
    qvtest::FakeTicks ticks;
    // One kept worker and room for one temporary one.
    QvDynamicThreadPool pool(u"Idle", 1, 2, 1000);
    BlockingTasks first;
    pool.addTask(first.make(u"A", 1));
    pool.addTask(first.make(u"B", 2));
    ASSERT_TRUE(eventually([&] { return first.started() == 2; }));
    first.release();
    uint32 temporary = 0;
    const auto names = first.logNames();
    const auto ids = first.threadIds();
    for (size_t i = 0; i < names.size(); ++i) {
        // The kept worker has index 1, so the task whose log name starts with "Idle(2)" ran on the
        // temporary worker.
        if (names[i].rfind(u"Idle(2)", 0) == 0) temporary = ids[i];
    }
    ASSERT_NE(temporary, 0u);

    // Short of the idle time nothing ends.
    ticks.advance(999 * 1000);
    QvThread::sleep(20);
    EXPECT_TRUE(qvtest::osThreadExists(temporary));
    // Past it the temporary worker ends (it looks at least once a second); the
    // clock runs on until then, whenever its idle wait began.
    ASSERT_TRUE(eventually([&] {
        ticks.advance(1000);
        return !qvtest::osThreadExists(temporary);
    }));

    // Only the slot of the ended worker can give a second worker now.
    BlockingTasks second;
    pool.addTask(second.make(u"C", 3));
    pool.addTask(second.make(u"D", 4));
    ASSERT_TRUE(eventually([&] { return second.started() == 2; }));
    second.release();
    const auto secondIds = second.threadIds();
    EXPECT_NE(secondIds[0], secondIds[1]);
    EXPECT_NE(secondIds[0], temporary);
    EXPECT_NE(secondIds[1], temporary);
    pool.stop();
}

TEST(QvDynamicThreadPoolTest, APoolNeverGivenATaskStartsNoThreadAndStopsCleanly)
{
    struct Case {
        uint32 initial;
        uint32 maximum;
        bool stopBeforeDestruction;
    };
    // The shapes cover stopping before destruction and relying on destruction alone, with initial
    // counts below and equal to the maximum.
    for (const Case& shape : {Case{1, 1, true}, Case{1, 10, false}, Case{3, 5, true}, Case{3, 5, false}}) {
        SCOPED_TRACE(testing::Message() << shape.initial << " of " << shape.maximum);
        const std::set<uint32> before = qvtest::threadIds();
        {
            QvDynamicThreadPool pool(u"Unused", shape.initial, shape.maximum, 1000);
            // Construction alone starts no thread; workers appear only when tasks arrive.
            EXPECT_TRUE(qvtest::threadsStartedSince(before).empty());
            EXPECT_FALSE(pool.isWorkerThread());
            if (shape.stopBeforeDestruction) {
                EXPECT_EQ(pool.stop().getCode(), QvError::eNoError);
                EXPECT_EQ(pool.addTask(std::make_shared<QvEmptyTask>()).getCode(), QvError::eSomeError);
            }
        }
        EXPECT_TRUE(qvtest::threadsStartedSince(before).empty());
    }
}

TEST(QvDynamicThreadPoolTest, InitialWorkersStartOneForEachTaskThatFindsNoneIdle)
{
    const std::set<uint32> before = qvtest::threadIds();
    QvDynamicThreadPool pool(u"Lazy", 2, 4, 1000);
    BlockingTasks tasks;
    ASSERT_EQ(pool.addTask(tasks.make(u"First", 1)).getCode(), QvError::eNoError);
    // One task, one worker: the other initial worker waits for its own task.
    EXPECT_EQ(qvtest::threadsStartedSince(before).size(), 1u);
    ASSERT_TRUE(eventually([&] { return tasks.started() == 1; }));
    EXPECT_EQ(tasks.logNames().at(0), u"Lazy(1)(First)(1)");

    // The second and third tasks find no worker idle: the second initial
    // worker, then a temporary one in the first slot after the initial ones.
    ASSERT_EQ(pool.addTask(tasks.make(u"Second", 2)).getCode(), QvError::eNoError);
    ASSERT_EQ(pool.addTask(tasks.make(u"Third", 3)).getCode(), QvError::eNoError);
    ASSERT_TRUE(eventually([&] { return tasks.started() == 3; }));
    EXPECT_EQ(qvtest::threadsStartedSince(before).size(), 3u);
    std::set<std::u16string> workers;
    // Keeps the worker part up to the first ')', for example "Lazy(1)(First)(1)" gives "Lazy(1)".
    for (const std::u16string& name : tasks.logNames()) workers.insert(name.substr(0, name.find(u')') + 1));
    EXPECT_EQ(workers, (std::set<std::u16string>{u"Lazy(1)", u"Lazy(2)", u"Lazy(3)"}));
    tasks.release();
    EXPECT_EQ(pool.stop().getCode(), QvError::eNoError);
    // A joined worker has ended; its OS thread leaves a moment later.
    EXPECT_TRUE(eventually([&] { return qvtest::threadsStartedSince(before).empty(); }));
}

TEST(QvDynamicThreadPoolTest, DestroyingAPoolThatWasNotStoppedStopsIt)
{
    auto queued = std::make_shared<QvEmptyTask>();
    {
        // With zero workers the task can only queue, so destruction must cancel it.
        QvDynamicThreadPool pool(u"Forgotten", 0, 0, 1000);   // no worker: tasks only queue
        pool.addTask(queued);
    }
    EXPECT_EQ(queued->getResult().getCode(), QvThreadError::eCanceled);
}

} // namespace
