/*
 * Tests the thread layer. It covers how context priorities map to runtime levels, QvThreadWrapper
 * threads made by QvThreadFactory, ThreadLoopRunner's owner rule, and BoundThreadPool with plain
 * work and loop threads. Work items count their runs and use latches or a promise, so the test
 * knows when a thread has reached its work and can hold it there. A recording context counts begin
 * and end calls, and a log capture checks which endings are reported and with which code.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <string>

#include "comm/thread/BoundThreadPool.h"
#include "comm/thread/QvThreadFactory.h"
#include "comm/thread/ThreadLoopRunner.h"
#include "comm/thread/ThreadPriority.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/LogCapture.h"

using namespace comm::thread;

namespace {

// Work that signals when it starts and then waits until the test releases it.
class GatedWorkForThreads final : public IRunnable
{
public:
    // Blocks on the promise until release sets it; setting it before the work is posted makes the
    // run return at once.
    int32 run() override
    {
        ++runs;
        started.count_down();
        release.get_future().wait();
        return 2000;
    }

    std::atomic<int> runs{0};
    std::latch started{1};
    std::promise<void> release;
};

class CountingWorkForThreads final : public IRunnable
{
public:
    int32 run() override
    {
        ++runs;
        return 2000;
    }
    std::atomic<int> runs{0};
};

// A context that records its calls and the log name seen on the thread.
class RecordingThreadContextForThreads final : public IThreadContext
{
public:
    RecordingThreadContextForThreads(const QvChar* name, int32 priority) : _name(name), _priority(priority) {}

    const QvString& name() const override { return _name; }
    int32 priority() const override { return _priority; }
    // Running means a begin without its end yet; beginCode lets a test make begin fail.
    bool running() const override { return begins > ends; }
    bool begun() const override { return begins > 0; }
    int32 begin() override
    {
        ++begins;
        return beginCode;
    }
    int32 end() override
    {
        ++ends;
        return 2000;
    }
    std::shared_ptr<comm::schedule::SchedulerConfig> config() const override { return nullptr; }
    std::shared_ptr<comm::schedule::SchedulerStats> stats() const override { return nullptr; }

    std::atomic<int> begins{0};
    std::atomic<int> ends{0};
    int32 beginCode = 2000;

private:
    QvString _name;
    int32 _priority;
};

// An iteration that ends the loop with a given code after a number of runs.
class FinishingIterationForThreads final : public IRunnable
{
public:
    FinishingIterationForThreads(int runsBeforeEnd, int32 endCode) : _left(runsBeforeEnd), _endCode(endCode) {}
    int32 run() override
    {
        ++runs;
        // Decrements first, so (3, 2028) returns 2000, 2000 and then 2028 on the third run; a
        // count of 1 ends on the first run.
        return --_left > 0 ? 2000 : _endCode;
    }
    std::atomic<int> runs{0};

private:
    int _left;
    int32 _endCode;
};

std::size_t countThreadLinesStartingWith(const qvtest::LogCapture& capture, const std::u16string& start)
{
    std::size_t count = 0;
    for (const qvtest::LoggedRecord& record : capture.snapshot()) {
        // rfind from position 0 matches only a prefix, not a later occurrence.
        if (record.message.rfind(start, 0) == 0)
            ++count;
    }
    return count;
}

} // namespace

TEST(ThreadPriorityTest, UnknownNumbersBecomeNormal)
{
    // Levels 0 to 6 pass through; 7, negatives and larger numbers all map to 3.
    const struct { int32 context; int32 runtime; } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 3}, {-1, 3}, {100, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtimeThreadPriority(c.context), c.runtime) << c.context;
}

TEST(QvThreadWrapperTest, RunsItsWorkOnceBetweenBeginAndEnd)
{
    QvThreadFactory factory(u"WrapperTestFactory");
    auto work = std::make_shared<CountingWorkForThreads>();
    // Priority 7 is not a runtime level: it must run at normal priority.
    auto context = std::make_shared<RecordingThreadContextForThreads>(u"WrapperTest", 7);
    std::shared_ptr<IThread> thread;
    // A null context is refused with 2002.
    ASSERT_EQ(factory.createThread(work, nullptr, thread), 2002);
    ASSERT_EQ(factory.createThread(work, context, thread), 2000);
    EXPECT_FALSE(thread->isFinished());
    ASSERT_EQ(thread->start(), 2000);
    // A second start of the same thread fails with 2019, and the work still runs only once.
    EXPECT_EQ(thread->start(), 2019);
    EXPECT_EQ(thread->join(-1), 2000);
    EXPECT_EQ(work->runs, 1);
    EXPECT_EQ(context->begins, 1);
    EXPECT_EQ(context->ends, 1);
    EXPECT_TRUE(thread->isFinished());
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(thread->join(0), 2000) << "a thread that ended joins at once";
}

TEST(QvThreadWrapperTest, FailedBeginSkipsTheWorkButRunsEnd)
{
    qvtest::LogCapture capture;
    QvThreadFactory factory(u"WrapperTestFactory");
    auto work = std::make_shared<CountingWorkForThreads>();
    auto context = std::make_shared<RecordingThreadContextForThreads>(u"WrapperBeginFails", 3);
    // begin fails with 2021, so the work is skipped, end still runs, and exactly one
    // uncleanly-ended line names that code.
    context->beginCode = 2021;
    std::shared_ptr<IThread> thread;
    ASSERT_EQ(factory.createThread(work, context, thread), 2000);
    ASSERT_EQ(thread->start(), 2000);
    EXPECT_EQ(thread->join(-1), 2000);
    EXPECT_EQ(work->runs, 0);
    EXPECT_EQ(context->ends, 1);
    EXPECT_EQ(countThreadLinesStartingWith(capture, u"run: thread run ended uncleanly [(2021)"), 1u);
}

TEST(QvThreadWrapperTest, JoinBeforeStartAndExpiredTimeouts)
{
    qvtest::LogCapture capture;
    QvThreadFactory factory(u"WrapperTestFactory");
    auto work = std::make_shared<GatedWorkForThreads>();
    std::shared_ptr<IThread> thread;
    ASSERT_EQ(factory.createThread(work, thread), 2000);
    // Before start there is nothing to join, so join returns 2019.
    EXPECT_EQ(thread->join(0), 2019);
    ASSERT_EQ(thread->start(), 2000);
    work->started.wait();

    // While the gated work runs, join with 0 returns 2024 without logging, but with a timeout of 5
    // it logs the failure and the timeout.
    EXPECT_EQ(thread->join(0), 2024);
    EXPECT_EQ(countThreadLinesStartingWith(capture, u"joined: failed to join thread cleanly"), 0u);
    EXPECT_EQ(thread->join(5), 2024);
    EXPECT_EQ(countThreadLinesStartingWith(capture, u"joined: failed to join thread cleanly with 5 timeout"), 1u);

    work->release.set_value();
    EXPECT_EQ(thread->join(-1), 2000);
    EXPECT_EQ(work->runs, 1);
}

TEST(ThreadLoopRunnerTest, OwnerIsSetOnceAndAnIterationWithoutOwnerFails)
{
    auto runner = std::make_shared<ThreadLoopRunner>(std::make_shared<CountingWorkForThreads>());
    // With no owner the runner cannot loop and returns 2002.
    EXPECT_EQ(runner->run(), 2002);

    QvThreadFactory factory(u"LoopRunnerTest");
    std::shared_ptr<IThread> first;
    std::shared_ptr<IThread> second;
    ASSERT_EQ(factory.createThread(runner, first), 2000);
    ASSERT_EQ(factory.createThread(runner, second), 2000);
    EXPECT_EQ(runner->setOwner(first), 2000);
    // The owner is set once; a second owner is refused with 2009.
    EXPECT_EQ(runner->setOwner(second), 2009);
    // The first owner stays: it is not running, so the loop ends at once.
    EXPECT_EQ(runner->run(), 2000);
}

TEST(BoundThreadPoolTest, LoopThreadEndsCleanlyOnCancelAndOnFailureLogs)
{
    qvtest::LogCapture capture;
    BoundThreadPool pool;
    std::shared_ptr<IJoinable> handle;
    auto context = std::make_shared<RecordingThreadContextForThreads>(u"LoopThread", 3);
    // Loop threads can only be created after the pool starts.
    EXPECT_EQ(pool.createLoopThread(std::make_shared<CountingWorkForThreads>(), context, handle), 2019);
    ASSERT_EQ(pool.start(), 2000);

    auto cancelled = std::make_shared<FinishingIterationForThreads>(3, 2028);
    ASSERT_EQ(pool.createLoopThread(cancelled, context, handle), 2000);
    ASSERT_EQ(handle->start(), 2000);
    EXPECT_EQ(handle->join(-1), 2000);
    EXPECT_EQ(cancelled->runs, 3);
    // A loop ending with 2028 after three runs logs no error, while one ending with 2020 after two
    // runs is logged with its code.
    EXPECT_EQ(countThreadLinesStartingWith(capture, u"run: loop ended with an error"), 0u);

    auto failing = std::make_shared<FinishingIterationForThreads>(2, 2020);
    ASSERT_EQ(pool.createLoopThread(failing, context, handle), 2000);
    ASSERT_EQ(handle->start(), 2000);
    EXPECT_EQ(handle->join(-1), 2000);
    EXPECT_EQ(failing->runs, 2);
    EXPECT_EQ(countThreadLinesStartingWith(capture, u"run: loop ended with an error [(2020)"), 1u);

    EXPECT_EQ(pool.stop(), 2000);
    EXPECT_EQ(pool.join(-1), 2000);
    // After stop and join the pool holds no threads.
    EXPECT_EQ(pool.threadCount(), 0u);
}

TEST(BoundThreadPoolTest, StopEndsLoopThreadsAndJoinWaitsForThem)
{
    // Before start, join(0) returns 2019.
    BoundThreadPool pool(std::make_shared<QvThreadFactory>(u"BoundPoolTest"));
    EXPECT_EQ(pool.join(0), 2019);
    ASSERT_EQ(pool.start(), 2000);
    EXPECT_TRUE(pool.isRunning());

    // A stop drops the work of threads that have not taken it yet: wait for it.
    auto work = std::make_shared<GatedWorkForThreads>();
    work->release.set_value();
    // Waiting on started shows a pool thread took the work before the stop below.
    ASSERT_EQ(pool.execute(work), 2000);
    work->started.wait();

    // A loop that runs until the pool stops it.
    std::latch looping(1);
    struct LoopIteration final : IRunnable
    {
        explicit LoopIteration(std::latch& reached) : reached(reached) {}
        int32 run() override
        {
            // The exchange lets only the first run count the latch down, as a latch of count one
            // allows just one count.
            if (!signalled.exchange(true))
                reached.count_down();
            return 2000;
        }
        std::latch& reached;
        std::atomic<bool> signalled{false};
    };
    std::shared_ptr<IJoinable> loop;
    ASSERT_EQ(pool.createLoopThread(std::make_shared<LoopIteration>(looping),
                                    std::make_shared<RecordingThreadContextForThreads>(u"StoppedLoop", 3), loop),
              2000);
    ASSERT_EQ(loop->start(), 2000);
    // Waiting for the first run makes stop end a running loop rather than drop an unstarted one.
    looping.wait();

    EXPECT_EQ(pool.stop(), 2000);
    EXPECT_TRUE(pool.isStopped());
    // join waits for the loop thread; afterwards the work has run once and no threads remain.
    EXPECT_EQ(pool.join(-1), 2000);
    EXPECT_EQ(work->runs, 1);
    EXPECT_EQ(pool.threadCount(), 0u);
    // After stop the pool refuses work with 2019.
    EXPECT_EQ(pool.execute(work), 2019);
    // The handle of a dropped thread starts nothing.
    EXPECT_EQ(loop->start(), 2013);
    EXPECT_EQ(loop->join(-1), 2000);
}
