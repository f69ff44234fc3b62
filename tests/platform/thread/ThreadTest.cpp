/*
 * Exercises Thread, a thread object over Linux threads, through suspended and deferred creation,
 * resume counts, waits on the thread as a kernel object, exit codes, terminate, priority mapped to
 * nice values, and the lifetime of the object and its procedure. OS threads are seen through
 * /proc/self/task and the test-support thread list, and eventually polls for effects that follow
 * the wait asynchronously.
 */
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "platform/thread/Thread.h"
#include "platform/thread/ThreadIdentity.h"
#include "tests/support/ProcessThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace platform::thread {
namespace {

using sync::Event;
using sync::kInfinite;
using sync::kWaitObject0;
using sync::kWaitTimeout;

// An unnamed event that starts unset, as the first waits on it time out.
std::shared_ptr<Event> makeEvent()
{
    return Event::create(u"", true, false).object;
}

// Only the wait code is used: kWaitObject0 when signalled, kWaitTimeout otherwise.
uint32_t waitCode(sync::KernelObject& object, uint32_t milliseconds)
{
    return sync::waitForSingleObject(object, milliseconds).code;
}

// A nonzero creation errno fails the test, yet the thread, possibly null, is still returned so
// callers can assert on it.
std::shared_ptr<Thread> createSuspended(Thread::Procedure procedure)
{
    Thread::Creation creation = Thread::createSuspended(std::move(procedure));
    EXPECT_EQ(creation.errorNumber, 0);
    return creation.thread;
}

// Linux lists each live thread of the process as /proc/self/task/<tid>, so a failed stat means
// that OS thread has ended.
bool osThreadExists(uint32_t threadId)
{
    struct stat entry {};
    return stat(("/proc/self/task/" + std::to_string(threadId)).c_str(), &entry) == 0;
}

// Polls every millisecond for up to ten seconds, for effects such as an OS thread vanishing that
// come after the wait on the Thread has returned.
template <class Condition>
bool eventually(Condition condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResume)
{
    std::shared_ptr<Event> ran = makeEvent();
    std::atomic<uint32_t> idInside{0};
    std::shared_ptr<Thread> thread = createSuspended([&] {
        idInside = currentThreadId();
        ran->set();
        return 42u;
    });
    ASSERT_TRUE(thread);
    EXPECT_NE(thread->id(), 0u);
    EXPECT_TRUE(osThreadExists(thread->id()));

    // 20 ms gives the procedure time to run if suspension did not hold; the thread object is also
    // unsignalled and reports kStillActive.
    EXPECT_EQ(waitCode(*ran, 20), kWaitTimeout);
    EXPECT_EQ(waitCode(*thread, 0), kWaitTimeout);
    EXPECT_EQ(thread->exitCode(), kStillActive);

    // resume returns the previous suspend count: 1 for a fresh suspended thread, 0 once it has
    // ended.
    EXPECT_EQ(thread->resume(), 1u);
    EXPECT_EQ(waitCode(*thread, kInfinite), kWaitObject0);
    EXPECT_EQ(waitCode(*ran, 0), kWaitObject0);
    // The id reported outside is the OS id the procedure sees inside.
    EXPECT_EQ(idInside.load(), thread->id());
    EXPECT_EQ(thread->exitCode(), 42u);
    EXPECT_EQ(thread->resume(), 0u);
}

// The creator does not wait for its new thread to be scheduled, yet threads
// are numbered in the order they were made (their default log names), whatever
// order they run in.
TEST(ThreadTest, SuspendedThreadsAreNumberedInTheOrderTheyWereMade)
{
    constexpr int kThreads = 8;
    std::atomic<uint32_t> serialNumbers[kThreads] = {};
    std::vector<std::shared_ptr<Thread>> threads;
    for (int index = 0; index < kThreads; ++index) {
        threads.push_back(createSuspended([&serialNumbers, index] {
            serialNumbers[index] = currentThreadSerialNumber();
            return 0u;
        }));
        ASSERT_TRUE(threads.back());
    }
    // Resumed newest first, each running to its end before the next starts, so numbers handed out
    // in run order would fall; rising numbers show they were fixed at creation.
    for (auto thread = threads.rbegin(); thread != threads.rend(); ++thread) {
        (*thread)->resume();
        EXPECT_EQ(waitCode(**thread, kInfinite), kWaitObject0);
    }
    for (int index = 1; index < kThreads; ++index) {
        EXPECT_GT(serialNumbers[index].load(), serialNumbers[index - 1].load()) << index;
    }
}

TEST(ThreadTest, JoinWithTimeOutLeavesARunningThreadRunning)
{
    std::shared_ptr<Event> finish = makeEvent();
    std::shared_ptr<Thread> thread = createSuspended([finish] {
        waitCode(*finish, kInfinite);
        return 7u;
    });
    thread->resume();

    // A timed wait that runs out leaves the thread alone; it still ends with its own code once
    // released.
    EXPECT_EQ(waitCode(*thread, 20), kWaitTimeout);
    EXPECT_EQ(thread->exitCode(), kStillActive);

    finish->set();
    EXPECT_EQ(waitCode(*thread, kInfinite), kWaitObject0);
    EXPECT_EQ(thread->exitCode(), 7u);
}

TEST(ThreadTest, TerminatingASuspendedThreadEndsItWithoutRunningIt)
{
    std::atomic<bool> ran{false};
    std::shared_ptr<Thread> thread = createSuspended([&] {
        ran = true;
        return 0u;
    });
    // Kept before terminate, as the OS thread's disappearance is checked afterwards.
    const uint32_t osThread = thread->id();

    // Terminating a suspended thread signals the object at once with the given code, and a later
    // resume returns 0.
    EXPECT_EQ(thread->terminate(3006), sync::kErrorSuccess);
    EXPECT_EQ(waitCode(*thread, 0), kWaitObject0);
    EXPECT_EQ(thread->exitCode(), 3006u);
    EXPECT_EQ(thread->resume(), 0u);

    EXPECT_TRUE(eventually([&] { return !osThreadExists(osThread); }));
    EXPECT_FALSE(ran.load());
}

TEST(ThreadTest, TerminatingARunningThreadDetachesItWithoutKillingIt)
{
    std::shared_ptr<Event> started = makeEvent();
    std::shared_ptr<Event> release = makeEvent();
    std::shared_ptr<Event> finished = makeEvent();
    std::shared_ptr<Thread> thread = createSuspended([started, release, finished] {
        started->set();
        waitCode(*release, kInfinite);
        finished->set();
        return 5u;
    });
    thread->resume();
    ASSERT_EQ(waitCode(*started, kInfinite), kWaitObject0);

    // A code with the top bit set must come back unchanged from exitCode.
    const uint32_t terminatedCode = static_cast<uint32_t>(-91);
    EXPECT_EQ(thread->terminate(terminatedCode), sync::kErrorSuccess);
    EXPECT_EQ(waitCode(*thread, 0), kWaitObject0);
    EXPECT_EQ(thread->exitCode(), terminatedCode);

    // The OS thread was not killed: it goes on and ends by itself, which
    // changes nothing about the terminated thread.
    const uint32_t osThread = thread->id();
    // The handle is dropped before the release, so the procedure finishes with no Thread left to
    // affect.
    thread.reset();
    release->set();
    EXPECT_EQ(waitCode(*finished, kInfinite), kWaitObject0);
    EXPECT_TRUE(eventually([&] { return !osThreadExists(osThread); }));
}

TEST(ThreadTest, TerminatingAnEndedThreadKeepsItsExitCode)
{
    std::shared_ptr<Thread> thread = createSuspended([] { return 9u; });
    thread->resume();
    ASSERT_EQ(waitCode(*thread, kInfinite), kWaitObject0);
    // terminate reports success on an ended thread, but the procedure's own return value stays the
    // exit code.
    EXPECT_EQ(thread->terminate(1), sync::kErrorSuccess);
    EXPECT_EQ(thread->exitCode(), 9u);
}

TEST(ThreadTest, ClosingANeverResumedThreadEndsItsOsThread)
{
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    std::shared_ptr<Thread> thread = createSuspended([captured] { return 0u; });
    captured.reset();
    const uint32_t osThread = thread->id();

    thread.reset();
    // Dropping the last reference to a never-resumed thread destroys its procedure at once, and
    // with it the captured pointer.
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(eventually([&] { return !osThreadExists(osThread); }));
}

TEST(ThreadTest, RunningThreadKeepsItselfAliveWithoutHandles)
{
    std::shared_ptr<Event> release = makeEvent();
    std::shared_ptr<Event> finished = makeEvent();
    std::shared_ptr<Thread> thread = createSuspended([release, finished] {
        waitCode(*release, kInfinite);
        finished->set();
        return 0u;
    });
    std::weak_ptr<Thread> watch = thread;
    thread->resume();
    thread.reset();
    // The running thread holds a reference to itself, so the object outlives every handle and is
    // freed only after the procedure returns, hence the polling.
    EXPECT_FALSE(watch.expired());

    release->set();
    EXPECT_EQ(waitCode(*finished, kInfinite), kWaitObject0);
    EXPECT_TRUE(eventually([&] { return watch.expired(); }));
}

TEST(ThreadTest, SetPriorityAcceptsTheSevenWin32Values)
{
    std::shared_ptr<Thread> thread = createSuspended([] { return 0u; });
    // Each refused value sits next to an accepted one.
    const int32_t invalid[] = {-16, -14, -3, 3, 7, 14, 16};
    for (int32_t priority : invalid) {
        SCOPED_TRACE(priority);
        EXPECT_EQ(thread->setPriority(priority), sync::kErrorInvalidParameter);
    }
    // Refused values leave the recorded priority at normal.
    EXPECT_EQ(thread->priority(), kPriorityNormal);
    // Resumed so the procedure returns and the OS thread ends instead of staying suspended.
    thread->resume();
}

TEST(ThreadTest, LoweringThePriorityRaisesTheNiceValue)
{
    std::shared_ptr<Thread> thread = createSuspended([] { return 0u; });
    errno = 0;
    // errno is cleared first because -1 is also a valid nice value, so only errno tells a failure
    // apart.
    const int startingNice = getpriority(PRIO_PROCESS, thread->id());
    ASSERT_EQ(errno, 0);

    EXPECT_EQ(thread->setPriority(kPriorityLowest), sync::kErrorSuccess);
    EXPECT_EQ(thread->priority(), kPriorityLowest);
    // Lowest adds 10 to the starting nice, capped at 19, the Linux maximum: a start of 0 gives 10,
    // a start of 15 gives 19.
    EXPECT_EQ(getpriority(PRIO_PROCESS, thread->id()), std::min(startingNice + 10, 19));

    EXPECT_EQ(thread->setPriority(kPriorityIdle), sync::kErrorSuccess);
    EXPECT_EQ(getpriority(PRIO_PROCESS, thread->id()), 19);

    thread->resume();
    ASSERT_EQ(waitCode(*thread, kInfinite), kWaitObject0);
    // On an ended thread the priority is only recorded.
    EXPECT_EQ(thread->setPriority(kPriorityHighest), sync::kErrorSuccess);
    EXPECT_EQ(thread->priority(), kPriorityHighest);
}

TEST(ThreadTest, APriorityGivenBeforeTheThreadBeganIsInForceWhenItsProcedureRuns)
{
    errno = 0;
    const int creatorNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    std::atomic<int> procedureNice{-100};
    std::shared_ptr<Thread> thread = createSuspended([&] {
        procedureNice = getpriority(PRIO_PROCESS, 0);
        return 0u;
    });
    // Asked before anything waits for the new thread's id.
    EXPECT_EQ(thread->setPriority(kPriorityBelowNormal), sync::kErrorSuccess);
    EXPECT_EQ(getpriority(PRIO_PROCESS, thread->id()), std::min(creatorNice + 5, 19));
    thread->resume();
    ASSERT_EQ(waitCode(*thread, kInfinite), kWaitObject0);
    // Read again from inside, showing the procedure runs under the nice value set while the thread
    // was suspended; a creator at 0 gives 5.
    EXPECT_EQ(procedureNice.load(), std::min(creatorNice + 5, 19));
}

TEST(ThreadTest, DeferredThreadHasNoOsThreadUntilItIsResumed)
{
    errno = 0;
    const int creatorNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // Snapshot of the process's OS threads, to show that creating and setting up a deferred thread
    // starts none.
    const std::set<uint32_t> before = qvtest::threadIds();
    std::atomic<uint32_t> idInside{0};
    std::atomic<int> procedureNice{-100};
    std::shared_ptr<Thread> thread = Thread::createDeferred([&] {
        idInside = currentThreadId();
        procedureNice = getpriority(PRIO_PROCESS, 0);
        return 42u;
    });
    ASSERT_TRUE(thread);
    // Until its resume a deferred thread has id 0, and waits on it time out as on a suspended
    // thread.
    EXPECT_EQ(thread->id(), 0u);
    EXPECT_EQ(waitCode(*thread, 0), kWaitTimeout);
    EXPECT_EQ(thread->exitCode(), kStillActive);
    // Recorded now, in force once the OS thread exists.
    EXPECT_EQ(thread->setPriority(kPriorityBelowNormal), sync::kErrorSuccess);
    EXPECT_TRUE(qvtest::threadsStartedSince(before).empty());

    EXPECT_EQ(thread->resume(), 1u);
    EXPECT_EQ(waitCode(*thread, kInfinite), kWaitObject0);
    EXPECT_EQ(thread->exitCode(), 42u);
    EXPECT_NE(thread->id(), 0u);
    EXPECT_EQ(idInside.load(), thread->id());
    EXPECT_EQ(procedureNice.load(), std::min(creatorNice + 5, 19));
    // creationError is 0 once the OS thread came up at resume.
    EXPECT_EQ(thread->creationError(), 0);
    EXPECT_EQ(thread->resume(), 0u);
}

// Ended or let go before its resume, a deferred thread never gets an OS thread
// and lets go of its procedure.
TEST(ThreadTest, DeferredThreadEndedBeforeItsResumeNeverRuns)
{
    // Both ways to end before a resume: terminate, or dropping the last reference.
    for (const bool terminated : {true, false}) {
        SCOPED_TRACE(terminated ? "terminated" : "let go");
        const std::set<uint32_t> before = qvtest::threadIds();
        std::atomic<bool> ran{false};
        auto captured = std::make_shared<int>(0);
        std::weak_ptr<int> watch = captured;
        std::shared_ptr<Thread> thread = Thread::createDeferred([&ran, captured] {
            ran = true;
            return 0u;
        });
        captured.reset();
        if (terminated) {
            EXPECT_EQ(thread->terminate(3006), sync::kErrorSuccess);
            EXPECT_EQ(waitCode(*thread, 0), kWaitObject0);
            EXPECT_EQ(thread->exitCode(), 3006u);
            EXPECT_EQ(thread->resume(), 0u);
            EXPECT_EQ(thread->id(), 0u);
        }
        thread.reset();
        // An expired capture shows the procedure was destroyed with the Thread, without ever
        // running.
        EXPECT_TRUE(watch.expired());
        EXPECT_TRUE(qvtest::threadsStartedSince(before).empty());
        EXPECT_FALSE(ran.load());
    }
}

} // namespace
} // namespace platform::thread
