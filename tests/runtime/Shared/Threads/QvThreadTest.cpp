/*
 * Tests QvThread on OS threads: the body's result becoming the exit code, thread naming, creation
 * of the OS thread only at start, stop requests before and after start, and misuse of start and
 * join. It also covers deadlock reports in an unlimited join, the priority mapping, and what
 * joinElseTerminate2 and the destructor do with a thread that will not end. LambdaThread wraps a
 * body and counts calls to its exit hook in exits. DetachableThread keeps its gates in a shared
 * block so that the body can outlive its object.
 */
#include "runtime/Shared/Threads/QvThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

#include "platform/thread/Thread.h"
#include "platform/thread/ThreadIdentity.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::eventually;
using qvtest::Gate;
using qvtest::LambdaThread;
using qvtest::LogRecorder;

uint32 exitCodeOf(const QvSync::Handle& handle)
{
    // The handle refers to a platform::thread::Thread, whose exit code can still be read after the
    // QvThread is gone.
    return static_cast<platform::thread::Thread&>(*handle).exitCode();
}

QvResult noError(QvThread&)
{
    return QvResult(QvError::eNoError);
}

TEST(QvThreadTest, RunsItsBodyUnderItsNameAndKeepsTheResult)
{
    std::u16string logName;
    uint32 bodyThreadId = 0;
    LambdaThread thread(u"Runner", [&](QvThread&) {
        logName = qvtest::currentThreadLogName();
        QvThread::getCurrentThreadId(&bodyThreadId);
        return QvResult(QvError::eBusy);
    });
    EXPECT_EQ(thread.isValid().getCode(), QvStatus::eYes);
    EXPECT_EQ(thread.isRunning().getCode(), QvStatus::eNo);
    ASSERT_EQ(thread.start().getCode(), QvError::eNoError);
    ASSERT_EQ(thread.join(QvSync::kInfinite, true, true).getCode(), QvError::eNoError);

    EXPECT_EQ(logName, u"Runner");
    EXPECT_EQ(bodyThreadId, thread.getThreadId());
    // The body's result is kept, and its code, eBusy, is also the OS thread's exit code; the exit
    // hook runs once.
    EXPECT_EQ(thread.getResult().getCode(), QvError::eBusy);
    EXPECT_EQ(exitCodeOf(thread.getHandle()), static_cast<uint32>(QvError::eBusy));
    EXPECT_EQ(thread.isRunning().getCode(), QvStatus::eNo);
    EXPECT_EQ(thread.exits.load(), 1);
}

TEST(QvThreadTest, UnnamedThreadTakesItsPerThreadNumber)
{
    std::u16string logName;
    uint32 number = 0;
    LambdaThread thread(nullptr, [&](QvThread&) {
        logName = qvtest::currentThreadLogName();
        // With no name, the thread is named by its per-thread serial number in decimal, which
        // appears both in the log name and in getName() after the run.
        number = platform::thread::currentThreadSerialNumber();
        return QvResult(QvError::eNoError);
    });
    EXPECT_EQ(qvtest::wide(thread.getName()), u"");
    thread.start();
    thread.join(QvSync::kInfinite, true, true);
    const std::u16string expected = qvtest::wide(QvString(number));
    EXPECT_EQ(logName, expected);
    EXPECT_EQ(qvtest::wide(thread.getName()), expected);
}

TEST(QvThreadTest, ThreadNeverStartedEndsWithCanceledWithoutRunning)
{
    std::atomic<bool> ran{false};
    QvSync::Handle handle;
    {
        LambdaThread thread(u"NeverStarted", [&](QvThread&) {
            ran = true;
            return QvResult(QvError::eNoError);
        });
        // The handle is copied out so that the exit code can be read after the object is
        // destroyed.
        handle = thread.getHandle();
    }
    // The destructor ended it, without its body.
    EXPECT_EQ(exitCodeOf(handle), static_cast<uint32>(QvThreadError::eCanceled));
    EXPECT_FALSE(ran.load());
}

TEST(QvThreadTest, StartMakesTheOsThreadThatNoThreadObjectHasBefore)
{
    const std::set<uint32> before = qvtest::threadIds();
    uint32 bodyThreadId = 0;
    LambdaThread never(u"Never", noError);
    LambdaThread later(u"Later", [&](QvThread&) {
        QvThread::getCurrentThreadId(&bodyThreadId);
        return QvResult(QvError::eNoError);
    });
    // Constructing two thread objects starts no OS thread and leaves both ids at 0; only start
    // creates one, and the unstarted object keeps id 0.
    EXPECT_TRUE(qvtest::threadsStartedSince(before).empty());
    EXPECT_EQ(never.getThreadId(), 0u);
    EXPECT_EQ(later.getThreadId(), 0u);
    EXPECT_EQ(later.isValid().getCode(), QvStatus::eYes);

    ASSERT_EQ(later.start().getCode(), QvError::eNoError);
    EXPECT_NE(later.getThreadId(), 0u);
    ASSERT_EQ(later.join(QvSync::kInfinite, true, true).getCode(), QvError::eNoError);
    EXPECT_EQ(bodyThreadId, later.getThreadId());
    EXPECT_EQ(never.getThreadId(), 0u);
}

TEST(QvThreadTest, StopRequestedBeforeStartEndsWithoutBodyOrExitHook)
{
    std::atomic<bool> ran{false};
    LambdaThread thread(u"StoppedEarly", [&](QvThread&) {
        ran = true;
        return QvResult(QvError::eNoError);
    });
    // A stop requested before start makes the thread end at once with eCanceled, skipping both the
    // body and the exit hook.
    thread.requestStop();
    ASSERT_EQ(thread.start().getCode(), QvError::eNoError);
    ASSERT_EQ(thread.join(QvSync::kInfinite, true, true).getCode(), QvError::eNoError);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(thread.exits.load(), 0);
    EXPECT_EQ(exitCodeOf(thread.getHandle()), static_cast<uint32>(QvThreadError::eCanceled));
}

TEST(QvThreadTest, SecondStartAssertsAndAnswersNotInitialized)
{
    LambdaThread thread(u"Twice", noError);
    ASSERT_EQ(thread.start().getCode(), QvError::eNoError);
    thread.join(QvSync::kInfinite, true, true);
    LogRecorder log;
    EXPECT_EQ(thread.start().getCode(), QvThreadError::eNotInitialized);
    // The second start finds the thread no longer ready, logs its state at level 6 and answers
    // eNotInitialized.
    EXPECT_EQ(log.count(u"Thread \"Twice\" was not ready to run, state=3", 6), 1u);
}

TEST(QvThreadTest, JoinBeforeStart)
{
    LambdaThread thread(u"Waiting", noError);
    LogRecorder log;
    // With the second argument true, the join answers eNotRunning at once and logs a level 0 line.
    EXPECT_EQ(thread.join(0, true, true).getCode(), QvThreadError::eNotRunning);
    EXPECT_EQ(log.count(u"join_() called on thread \"Waiting\" before it has been started.", 0), 1u);
    // Without fail-if-not-started the join waits for a start that may come.
    EXPECT_EQ(thread.join(0, false, true).getCode(), QvError::eTimeout);
}

TEST(QvThreadTest, ThreadCannotJoinItself)
{
    LambdaThread thread(u"Self", [](QvThread& self) { return self.join(QvSync::kInfinite, true, true); });
    thread.start();
    thread.join(QvSync::kInfinite, true, true);
    // A thread that joins itself gets eCantJoinCurrent, which becomes its result.
    EXPECT_EQ(thread.getResult().getCode(), QvThreadError::eCantJoinCurrent);
}

TEST(QvThreadTest, StopRequestReachesTheBody)
{
    // The body says it has seen no stop request before the test sends one: on
    // a loaded machine the body may start long after start() returned.
    Gate checkedBeforeStop;
    LambdaThread thread(u"Stoppable", [&](QvThread& self) {
        EXPECT_FALSE(self.isStopRequested());
        checkedBeforeStop.open();
        return self.waitForStop(QvSync::kInfinite);
    });
    thread.start();
    ASSERT_TRUE(checkedBeforeStop.waitOpen());
    // A 5 ms join times out while the body waits for a stop, and the thread still reads as
    // running.
    EXPECT_EQ(thread.join(5, true, true).getCode(), QvError::eTimeout);
    EXPECT_EQ(thread.isRunning().getCode(), QvStatus::eYes);
    // requestStop wakes waitForStop, whose eNoError becomes the body's result.
    thread.requestStop();
    EXPECT_EQ(thread.join(QvSync::kInfinite, true, true).getCode(), QvError::eNoError);
    EXPECT_EQ(thread.getResult().getCode(), QvError::eNoError);
    EXPECT_TRUE(thread.isStopRequested());
}

TEST(QvThreadTest, InfiniteJoinReportsADeadlockOnceAndWaitsOn)
{
    qvtest::ShortDeadlockWaits waits(10);
    Gate gate;
    LambdaThread thread(u"Slow", [&](QvThread&) {
        gate.waitOpen();
        return QvResult(QvError::eNoError);
    });
    thread.start();
    LogRecorder log;
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        EXPECT_EQ(thread.join(QvSync::kInfinite, true, true).getCode(), QvError::eNoError);
        joined = true;
    });
    // A single return-address line means one full report was written; the joiner is still blocked
    // because the gate is shut.
    ASSERT_TRUE(eventually([&] { return log.count(u"Current thread return address: 0x") == 1; }));
    EXPECT_FALSE(joined.load());
    gate.open();
    joiner.join();
    EXPECT_EQ(log.count(u"Deadlock detected while waiting on thread \"Slow\" with handle 0x", 6), 1u);
    EXPECT_EQ(log.count(u"Current thread context:", 6), 1u);

    // Without deadlock detection the join never reports.
    LambdaThread quiet(u"Quiet", [](QvThread&) {
        QvThread::sleep(30);
        return QvResult(QvError::eNoError);
    });
    quiet.start();
    // A third join argument of false turns off deadlock detection, so a 30 ms body outlasts three
    // 10 ms deadlock waits without any report.
    EXPECT_EQ(quiet.join(QvSync::kInfinite, true, false).getCode(), QvError::eNoError);
    EXPECT_EQ(log.count(u"Deadlock detected while waiting on thread \"Quiet\""), 0u);
}

TEST(QvThreadTest, Priorities)
{
    LambdaThread thread(u"Priorities", noError);
    EXPECT_EQ(thread.setPriority(7).getCode(), QvError::eBadParameter);
    EXPECT_EQ(thread.setPriority(-1).getCode(), QvError::eBadParameter);
    // Priorities 0 to 6 map to platform priorities -15, -2, -1, 0, 1, 2 and 15; 7 and -1 are
    // refused with eBadParameter, and the final 3 leaves platform priority 0.
    const int32 expected[] = {-15, -2, -1, 0, 1, 2, 15};
    for (int32 n = 0; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(thread.setPriority(n).getCode(), QvError::eNoError);
        EXPECT_EQ(static_cast<platform::thread::Thread&>(*thread.getHandle()).priority(), expected[n]);
    }
    thread.setPriority(3);
}

// A body that touches nothing of its object once it runs, so that the object
// may be destroyed while the OS thread runs on.
class DetachableThread : public QvThread
{
public:
    struct Shared
    {
        Gate entered;
        Gate release;
        std::atomic<bool> ran{false};
        std::atomic<bool> finished{false};
    };

    DetachableThread(const QvChar* name, std::shared_ptr<Shared> shared)
        : QvThread(name, kComNone), _shared(std::move(shared))
    {
    }

protected:
    QvResult run() override
    {
        // The shared block is copied into a local first, so it stays alive for the rest of run
        // even after the object and its _shared member are destroyed.
        const std::shared_ptr<Shared> shared = _shared;
        shared->ran = true;
        shared->entered.open();
        shared->release.waitOpen();
        shared->finished = true;
        return QvResult(QvError::eNoError);
    }

private:
    std::shared_ptr<Shared> _shared;
};

TEST(QvThreadTest, JoinElseTerminateReportsAndDetachesAThreadThatDoesNotEnd)
{
    auto shared = std::make_shared<DetachableThread::Shared>();
    uint32 threadId = 0;
    LogRecorder log;
    {
        DetachableThread thread(u"Stuck", shared);
        thread.start();
        threadId = thread.getThreadId();
        ASSERT_TRUE(shared->entered.waitOpen());
        // joinElseTerminate2 waits 5 ms, then logs the timeout, the calling thread's context and a
        // line saying the thread cannot be stopped safely. It answers eNoError, with the thread
        // marked not running and its exit code set to kTerminatedExitCode.
        EXPECT_EQ(thread.joinElseTerminate2(5, true, 5000).getCode(), QvError::eNoError);
        EXPECT_EQ(thread.isRunning().getCode(), QvStatus::eNo);
        EXPECT_EQ(exitCodeOf(thread.getHandle()), static_cast<uint32>(QvThread::kTerminatedExitCode));
    }
    const int timedOut = log.indexOf(u"join_() timed out for thread \"Stuck\".");
    ASSERT_GE(timedOut, 0);
    const auto records = log.records();
    EXPECT_EQ(records[timedOut].level, 6);
    EXPECT_EQ(records[timedOut].function, u"QvThread::joinElseTerminate2()");
    const int context = log.indexOf(u"Calling thread context:", timedOut);
    ASSERT_GT(context, timedOut);
    EXPECT_GT(log.indexOf(u"cannot be stopped safely", context), context);

    // Never cancelled: the OS thread still runs its body and ends on its own.
    EXPECT_TRUE(qvtest::osThreadExists(threadId));
    EXPECT_FALSE(shared->finished.load());
    shared->release.open();
    // Once released, the body finishes and the OS thread disappears, which eventually polls for.
    ASSERT_TRUE(eventually([&] { return !qvtest::osThreadExists(threadId); }));
    EXPECT_TRUE(shared->finished.load());
}

TEST(QvThreadTest, JoinElseTerminateOfAThreadNeverStartedEndsIt)
{
    LogRecorder log;
    auto shared = std::make_shared<DetachableThread::Shared>();
    const std::set<uint32> before = qvtest::threadIds();
    DetachableThread thread(u"Idle", shared);
    // A thread never started is ended at once with a level 0 line and no context dump; no OS
    // thread is ever made and the body never runs.
    EXPECT_EQ(thread.joinElseTerminate2(0, true, 5000).getCode(), QvError::eNoError);
    EXPECT_EQ(log.count(u"Thread \"Idle\" being terminated was not started.", 0), 1u);
    EXPECT_EQ(log.count(u"Calling thread context:"), 0u);
    // It never had an OS thread.
    EXPECT_EQ(thread.getThreadId(), 0u);
    EXPECT_TRUE(qvtest::threadsStartedSince(before).empty());
    EXPECT_FALSE(shared->ran.load());
}

TEST(QvThreadTest, DestroyingARunningThreadReportsAndDetachesIt)
{
    auto shared = std::make_shared<DetachableThread::Shared>();
    LogRecorder log;
    uint32 threadId = 0;
    QvSync::Handle handle;
    {
        DetachableThread thread(u"Orphan", shared);
        handle = thread.getHandle();
        thread.start();
        threadId = thread.getThreadId();
        ASSERT_TRUE(shared->entered.waitOpen());
    }
    QvString expected;
    // The expected line gives the thread id twice, in decimal and in hex: id 4660 reads "Thread
    // 4660(0x1234)".
    expected.format(u"Thread %d(0x%x) \"Orphan\" is destroyed while still running. Return address = 0x", threadId,
                    threadId);
    EXPECT_EQ(log.count(qvtest::wide(expected), 6), 1u);
    // The destructor logs at level 6 and sets the exit code to kTerminatedExitCode, but the OS
    // thread keeps running until its gate opens.
    EXPECT_EQ(exitCodeOf(handle), static_cast<uint32>(QvThread::kTerminatedExitCode));
    shared->release.open();
    ASSERT_TRUE(eventually([&] { return !qvtest::osThreadExists(threadId); }));
    EXPECT_TRUE(shared->finished.load());
}

} // namespace
