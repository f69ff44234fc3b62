/*
 * Covers the pieces that run IRunnable work. SingleIteration runs its work at most once and keeps
 * the result, and ImmediateExecution runs it on the calling thread. ThreadPoolProvider must be
 * initialised and started before it forwards work to its unbound and bound pools, and
 * QvPoolWrapper sits over a runtime dynamic pool. The runnables count their runs or release
 * latches so the test can wait for work on another thread, and each result code is checked against
 * what the runnable returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>

#include "comm/thread/ExecutableIteration.h"
#include "comm/thread/ImmediateExecution.h"
#include "comm/thread/SingleIteration.h"
#include "comm/thread/QvPoolWrapper.h"
#include "comm/thread/ThreadPoolProvider.h"

using namespace comm::thread;

namespace thread_pool_provider_test {

// Returns a fixed code; runs is atomic because a pool thread increments it while the test reads
// it.
class CodeIterationForPools final : public IRunnable
{
public:
    explicit CodeIterationForPools(int32 code) : _code(code) {}
    int32 run() override
    {
        ++runs;
        return _code;
    }
    std::atomic<int> runs{0};

private:
    int32 _code;
};

class LatchWorkForPools final : public IRunnable
{
public:
    int32 run() override
    {
        done.count_down();
        return 2000;
    }
    std::latch done{1};
};

class CountingNotifiableForPools final : public comm::notify::INotifiable
{
public:
    void notify() override { ++notified; }
    int notified = 0;
};

// Each fixture test gets an initialised provider; teardown stops it and joins with -1, so no pool
// thread outlives the test.
class ThreadPoolProviderTest : public testing::Test
{
protected:
    ThreadPoolProviderTest() { EXPECT_EQ(provider.init(nullptr, nullptr), 2000); }
    ~ThreadPoolProviderTest() override
    {
        provider.stop();
        EXPECT_EQ(provider.join(-1), 2000);
    }

    ThreadPoolProvider provider;
};

} // namespace thread_pool_provider_test

using namespace thread_pool_provider_test;

TEST(SingleIterationTest, RunsOnceAndReportsCancelBeforeTheRun)
{
    auto iteration = std::make_shared<CodeIterationForPools>(2020);
    auto notifiable = std::make_shared<CountingNotifiableForPools>();
    SingleIteration single(iteration, notifiable);
    // Before any run the result is 2013. After the run it is the runnable's own code, 2020, and a
    // second run returns 2014 without calling the runnable again.
    EXPECT_EQ(single.result(), 2013);
    EXPECT_EQ(single.run(), 2020);
    EXPECT_EQ(single.result(), 2020);
    EXPECT_TRUE(single.isDone());
    EXPECT_EQ(single.run(), 2014);
    EXPECT_EQ(iteration->runs, 1);
    EXPECT_EQ(notifiable->notified, 1);
    single.cancel();
    EXPECT_EQ(single.result(), 2020) << "a finished run cannot be cancelled";

    // Cancelled before its first run, run still returns 2000, but the runnable is skipped and the
    // result becomes 2028; runs stays at 1 from the first object.
    SingleIteration cancelled(iteration, nullptr);
    cancelled.cancel();
    EXPECT_EQ(cancelled.run(), 2000);
    EXPECT_EQ(cancelled.result(), 2028);
    EXPECT_EQ(iteration->runs, 1);
}

TEST(ImmediateExecutionTest, RunsOnTheCallingThread)
{
    auto work = std::make_shared<CodeIterationForPools>(2020);
    EXPECT_EQ(ImmediateExecution::instance()->execute(work), 2000);
    EXPECT_EQ(work->runs, 1);
    EXPECT_EQ(ImmediateExecution::instance()->execute(nullptr), 2002);
}

// Without init the provider has no pools, so forwarding fails with 2019 and start with 2021. After
// init but before start, creating an iteration or joining still gives 2019.
TEST(ThreadPoolProviderUnstartedTest, ForwardsFailWithoutPoolsOrBeforeStart)
{
    ThreadPoolProvider bare;
    std::shared_ptr<IJoinable> out;
    EXPECT_EQ(bare.execute(std::make_shared<LatchWorkForPools>()), 2019);
    EXPECT_EQ(bare.createIteration(std::make_shared<LatchWorkForPools>(), out), 2019);
    EXPECT_FALSE(bare.isRunning());
    EXPECT_EQ(bare.start(), 2021);

    ThreadPoolProvider provider;
    ASSERT_EQ(provider.init(nullptr, nullptr), 2000);
    EXPECT_EQ(provider.createIteration(std::make_shared<LatchWorkForPools>(), out), 2019);
    EXPECT_EQ(provider.join(0), 2019);
}

TEST_F(ThreadPoolProviderTest, IterationResultsReachJoin)
{
    ASSERT_EQ(provider.start(), 2000);
    EXPECT_TRUE(provider.isRunning());

    std::shared_ptr<IJoinable> failing;
    ASSERT_EQ(provider.createIteration(std::make_shared<CodeIterationForPools>(2020), failing), 2000);
    ASSERT_EQ(failing->start(), 2000);
    EXPECT_EQ(failing->join(-1), 2020);
    // A finished iteration cannot be started again.
    EXPECT_EQ(failing->start(), 2019);

    auto succeeding = std::make_shared<CodeIterationForPools>(2000);
    std::shared_ptr<IJoinable> iteration;
    ASSERT_EQ(provider.createIteration(succeeding, iteration), 2000);
    ASSERT_EQ(iteration->start(), 2000);
    EXPECT_EQ(iteration->join(-1), 2000);
    EXPECT_EQ(succeeding->runs, 1);

    auto neverRun = std::make_shared<CodeIterationForPools>(2020);
    std::shared_ptr<IJoinable> cancelled;
    ASSERT_EQ(provider.createIteration(neverRun, cancelled), 2000);
    // A never-started iteration cannot be joined until stop settles it; afterwards join returns
    // 2000 and the runnable has not run.
    EXPECT_EQ(cancelled->join(0), 2019);
    EXPECT_EQ(cancelled->stop(), 2000);
    EXPECT_EQ(cancelled->join(-1), 2000);
    EXPECT_EQ(neverRun->runs, 0);
}

TEST_F(ThreadPoolProviderTest, WorkRunsOnBothPools)
{
    ASSERT_EQ(provider.start(), 2000);
    auto unbound = std::make_shared<LatchWorkForPools>();
    ASSERT_EQ(provider.execute(unbound), 2000);
    unbound->done.wait();

    // Minimal context for the bound pool; only its name and priority carry values.
    struct ContextForPools final : IThreadContext
    {
        const QvString& name() const override { return text; }
        int32 priority() const override { return 3; }
        bool running() const override { return false; }
        bool begun() const override { return false; }
        int32 begin() override { return 2000; }
        int32 end() override { return 2000; }
        std::shared_ptr<comm::schedule::SchedulerConfig> config() const override { return nullptr; }
        std::shared_ptr<comm::schedule::SchedulerStats> stats() const override { return nullptr; }
        QvString text{u"BoundWork"};
    };
    auto bound = std::make_shared<LatchWorkForPools>();
    std::shared_ptr<IJoinable> handle;
    ASSERT_EQ(provider.createThread(bound, std::make_shared<ContextForPools>(), handle), 2000);
    ASSERT_EQ(handle->start(), 2000);
    EXPECT_EQ(handle->join(-1), 2000);
    bound->done.wait();
}

TEST(QvPoolWrapperTest, TasksAfterStopSkipTheirWorkAndIterationsAreNotOffered)
{
    auto runtimePool = std::make_shared<QvDynamicThreadPool>(u"WrapperTestPool", 1, 1, 60);
    auto wrapper = std::make_shared<QvPoolWrapper>(runtimePool, true);
    auto work = std::make_shared<CodeIterationForPools>(2000);
    // Before start the wrapper refuses work with 2019 and iterations with 2018.
    EXPECT_EQ(wrapper->execute(work), 2019);
    std::shared_ptr<IJoinable> out;
    EXPECT_EQ(wrapper->createIteration(work, out), 2018);
    ASSERT_EQ(wrapper->start(), 2000);
    EXPECT_EQ(wrapper->execute(nullptr), 2002);
    EXPECT_EQ(wrapper->stop(), 2000);
    EXPECT_EQ(wrapper->execute(work), 2019);
    EXPECT_EQ(wrapper->join(-1), 2000);
    EXPECT_EQ(work->runs, 0);
}

namespace thread_pool_provider_test {

// Holds the pool's only worker until released.
class BlockingWorkForPools final : public IRunnable
{
public:
    int32 run() override
    {
        started.count_down();
        release.wait();
        return 2000;
    }
    std::latch started{1};
    std::latch release{1};
};

} // namespace thread_pool_provider_test

TEST(QvPoolWrapperTest, AnIterationWhoseRunIsSkippedAfterTheStopSettlesAsCancelled)
{
    auto runtimePool = std::make_shared<QvDynamicThreadPool>(u"SkipTestPool", 1, 1, 60);
    auto wrapper = std::make_shared<QvPoolWrapper>(runtimePool, true);
    ASSERT_EQ(wrapper->start(), 2000);
    const auto blocker = std::make_shared<BlockingWorkForPools>();
    ASSERT_EQ(wrapper->execute(blocker), 2000);
    blocker->started.wait();

    const auto work = std::make_shared<CodeIterationForPools>(2000);
    const auto iteration = std::make_shared<ExecutableIteration>(wrapper, work);
    // The blocker holds the worker, so this run is still queued when stop comes. Once the blocker
    // is released the pool skips the run, and join with a 5000 limit must still return 2000 rather
    // than time out.
    ASSERT_EQ(iteration->start(), 2000) << "queued behind the blocker";
    EXPECT_EQ(wrapper->stop(), 2000);
    blocker->release.count_down();

    EXPECT_EQ(iteration->join(5000), 2000) << "the skipped run left the iteration unsettled";
    EXPECT_EQ(work->runs.load(), 0);
    EXPECT_EQ(wrapper->join(-1), 2000);
}
