/*
 * Tests a worker thread that runs queued tasks one at a time in the order they were added, each
 * under a log name built from the worker, task name and id. A task's failure is settled by its
 * handleFailure disposition, which either ends the worker or lets it go on. Tasks that never run
 * are completed with eCanceled so their waiters return: the worker stopped, the queue was
 * cancelled or the task came after the end. flush waits for what was queued before it by queuing a
 * marker, and destroying a running worker stops it first.
 */
#include "runtime/Shared/Threads/QvWorkerThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Threads/QvEmptyTask.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"

namespace {

using qvtest::Gate;
using qvtest::LambdaTask;

// The task opens entered once it runs and then holds the worker until the test opens release; the
// gates are captured by reference, so they must outlive the task's run.
std::shared_ptr<LambdaTask> blockingTask(Gate& entered, Gate& release)
{
    return std::make_shared<LambdaTask>(u"Blocking", 1, [&](QvThread&) {
        entered.open();
        release.waitOpen();
        return QvResult(QvError::eNoError);
    });
}

TEST(QvWorkerThreadTest, RunsTasksFirstInFirstOutUnderTheirNames)
{
    // Tasks are added before start, so all four sit queued and the count reads 4 before any of
    // them runs.
    QvWorkerThread worker(u"Queue", QvThread::kComNone);
    std::mutex lock;
    std::vector<std::u16string> seen;
    std::vector<std::shared_ptr<LambdaTask>> tasks;
    for (int32 i = 0; i < 4; ++i) {
        tasks.push_back(std::make_shared<LambdaTask>(u"Job", i, [&](QvThread&) {
            std::lock_guard guard(lock);
            seen.push_back(qvtest::currentThreadLogName());
            return QvResult(QvError::eNoError);
        }));
        EXPECT_EQ(worker.addTask(tasks.back()).getCode(), QvError::eNoError);
    }
    EXPECT_EQ(worker.getQueuedCount(), 4u);
    ASSERT_EQ(worker.start().getCode(), QvError::eNoError);
    // As FlushBeforeStart shows, true makes flush answer eNotRunning when the worker is not
    // running; here it is running, so the call waits until all four tasks ran.
    EXPECT_EQ(worker.flush(QvSync::kInfinite, true).getCode(), QvError::eNoError);
    // Each name is worker(task)(id), so the order of the ids proves first in, first out.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"Queue(Job)(0)", u"Queue(Job)(1)", u"Queue(Job)(2)",
                                                 u"Queue(Job)(3)"}));
    EXPECT_EQ(worker.stop().getCode(), QvError::eNoError);
    EXPECT_EQ(worker.getQueuedCount(), 0u);
    EXPECT_EQ(worker.isRunning().getCode(), QvStatus::eNo);
    EXPECT_EQ(worker.getResult().getCode(), QvError::eNoError);
}

TEST(QvWorkerThreadTest, FailureDispositionsEndTheWorker)
{
    struct Case
    {
        int32 disposition;
        int32 threadResult;
    };
    // kEndWorkerWithResult makes the task's eNotFound the worker's result, while
    // kEndWorkerWithNoError ends the worker with eNoError instead.
    for (const Case& c : {Case{QvTask::kEndWorkerWithResult, QvError::eNotFound},
                          Case{QvTask::kEndWorkerWithNoError, QvError::eNoError}}) {
        SCOPED_TRACE(c.disposition);
        QvWorkerThread worker(u"Ending", QvThread::kComNone);
        auto failing = std::make_shared<LambdaTask>(
            u"Failing", 1, [](QvThread&) { return QvResult(QvError::eNotFound); }, c.disposition);
        auto after = std::make_shared<QvEmptyTask>();
        worker.addTask(failing);
        worker.addTask(after);
        worker.start();
        // join succeeds in both cases; only getResult tells the two dispositions apart.
        ASSERT_EQ(worker.join(QvSync::kInfinite, true, true).getCode(), QvError::eNoError);
        EXPECT_EQ(worker.getResult().getCode(), c.threadResult);
        // The task behind it never runs, and its waiters are let go.
        EXPECT_EQ(after->waitForCompletion(0).getCode(), QvError::eNoError);
        EXPECT_EQ(after->getResult().getCode(), QvThreadError::eCanceled);
        // Once the worker has ended, flush with true reports eNotRunning instead of waiting.
        EXPECT_EQ(worker.flush(QvSync::kInfinite, true).getCode(), QvThreadError::eNotRunning);
    }
}

TEST(QvWorkerThreadTest, FailureThatGoesOnKeepsTheWorker)
{
    QvWorkerThread worker(u"GoingOn", QvThread::kComNone);
    // LambdaTask defaults to kGoOn, so eBusy is handled once and the worker keeps running.
    auto failing = std::make_shared<LambdaTask>(u"Failing", 1, [](QvThread&) { return QvResult(QvError::eBusy); });
    worker.addTask(failing);
    worker.start();
    EXPECT_EQ(worker.flush(QvSync::kInfinite, true).getCode(), QvError::eNoError);
    EXPECT_EQ(failing->failuresHandled.load(), 1);
    EXPECT_EQ(worker.isRunning().getCode(), QvStatus::eYes);
    worker.stop();
}

TEST(QvWorkerThreadTest, StopCompletesQueuedTasksAsCanceled)
{
    Gate entered;
    Gate release;
    QvWorkerThread worker(u"Stopping", QvThread::kComNone);
    auto running = blockingTask(entered, release);
    std::vector<std::shared_ptr<QvEmptyTask>> queued(3);
    worker.addTask(running);
    for (auto& task : queued) {
        task = std::make_shared<QvEmptyTask>();
        worker.addTask(task);
    }
    worker.start();
    ASSERT_TRUE(entered.waitOpen());
    // The running task still counts as queued: one running plus three waiting gives 4.
    EXPECT_EQ(worker.getQueuedCount(), 4u);
    // Asking to stop before the blocked task is released means the worker takes no further task
    // once it returns.
    worker.requestStop();
    release.open();
    EXPECT_EQ(worker.stop().getCode(), QvError::eNoError);
    EXPECT_EQ(worker.isRunning().getCode(), QvStatus::eNo);
    EXPECT_EQ(running->getResult().getCode(), QvError::eNoError);
    for (auto& task : queued) {
        EXPECT_EQ(task->waitForCompletion(QvSync::kInfinite).getCode(), QvError::eNoError);
        EXPECT_EQ(task->getResult().getCode(), QvThreadError::eCanceled);
    }
    // A task added after the end is let go at once as well.
    auto late = std::make_shared<QvEmptyTask>();
    // addTask still answers eNoError; the refusal shows only in the task's result.
    EXPECT_EQ(worker.addTask(late).getCode(), QvError::eNoError);
    EXPECT_EQ(late->getResult().getCode(), QvThreadError::eCanceled);
}

TEST(QvWorkerThreadTest, CancellingTheQueueSparesTheRunningTaskAndKeepsTheWorker)
{
    // Runs twice: once with a task already running, once with the worker not yet started.
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "a task running" : "nothing running yet");
        Gate entered;
        Gate release;
        QvWorkerThread worker(u"Cancelling", QvThread::kComNone);
        auto running = blockingTask(entered, release);
        std::vector<std::shared_ptr<QvEmptyTask>> queued(3);
        if (busy) worker.addTask(running);
        for (auto& task : queued) {
            task = std::make_shared<QvEmptyTask>();
            worker.addTask(task);
        }
        if (busy) {
            worker.start();
            ASSERT_TRUE(entered.waitOpen());
        }
        worker.cancelQueued();
        // With busy, the running task stays counted (1) while the three waiting ones go; without
        // it, nothing is left (0).
        EXPECT_EQ(worker.getQueuedCount(), busy ? 1u : 0u);
        for (auto& task : queued) EXPECT_EQ(task->getResult().getCode(), QvThreadError::eCanceled);
        // In the idle case the worker starts only after the cancel, so none of the cancelled tasks
        // ever runs; opening release then has no effect.
        if (!busy) worker.start();
        release.open();

        // The worker goes on with what comes later, after the spared task.
        auto later = std::make_shared<QvEmptyTask>();
        worker.addTask(later);
        EXPECT_EQ(later->waitForCompletion(QvSync::kInfinite).getCode(), QvError::eNoError);
        EXPECT_EQ(later->getResult().getCode(), QvError::eNoError);
        if (busy) {
            EXPECT_EQ(running->getResult().getCode(), QvError::eNoError);
        }
        worker.stop();
    }
}

TEST(QvWorkerThreadTest, FlushBeforeStart)
{
    QvWorkerThread worker(u"NotYet", QvThread::kComNone);
    EXPECT_EQ(worker.flush(0, true).getCode(), QvThreadError::eNotRunning);
    // flush(0, false) before start queues its marker and times out at once; the marker stays until
    // start lets the worker reach it.
    EXPECT_EQ(worker.flush(0, false).getCode(), QvError::eTimeout);
    EXPECT_EQ(worker.getQueuedCount(), 1u);   // the flush's marker waits for the start
    worker.start();
    // After start the worker drains the leftover marker and this flush's own marker, so it
    // completes.
    EXPECT_EQ(worker.flush(QvSync::kInfinite, true).getCode(), QvError::eNoError);
    // A null task is refused with eNullPointer.
    EXPECT_EQ(worker.addTask(nullptr).getCode(), QvError::eNullPointer);
}

TEST(QvWorkerThreadTest, FlushWaitsOnlyForWhatIsQueued)
{
    Gate entered;
    Gate release;
    QvWorkerThread worker(u"Flushing", QvThread::kComNone);
    worker.start();
    // Idle: nothing to wait for, so even a flush that may not wait succeeds
    // and leaves no marker behind.
    EXPECT_EQ(worker.flush(0, true).getCode(), QvError::eNoError);
    EXPECT_EQ(worker.getQueuedCount(), 0u);
    // A running task is waited for.
    worker.addTask(blockingTask(entered, release));
    ASSERT_TRUE(entered.waitOpen());
    // With timeout 0 and a task still running, flush cannot wait and answers eTimeout.
    EXPECT_EQ(worker.flush(0, true).getCode(), QvError::eTimeout);
    release.open();
    EXPECT_EQ(worker.flush(QvSync::kInfinite, true).getCode(), QvError::eNoError);
    worker.stop();
    // Stopped: nothing queued, but the worker no longer runs.
    EXPECT_EQ(worker.flush(0, true).getCode(), QvThreadError::eNotRunning);
}

TEST(QvWorkerThreadTest, DestroyingARunningWorkerStopsItFirst)
{
    Gate entered;
    Gate release;
    auto queuedBehind = std::make_shared<QvEmptyTask>();
    std::thread releaser;
    {
        QvWorkerThread worker(u"Destroyed", QvThread::kComNone);
        worker.addTask(blockingTask(entered, release));
        worker.addTask(queuedBehind);
        worker.start();
        ASSERT_TRUE(entered.waitOpen());
        // The releaser opens the gate from outside while the worker's destructor is stopping it,
        // so the blocked task can end and queuedBehind is cancelled instead of run.
        releaser = std::thread([&] {
            QvThread::sleep(10);
            release.open();
        });
    }
    releaser.join();
    EXPECT_EQ(queuedBehind->getResult().getCode(), QvThreadError::eCanceled);
}

} // namespace
