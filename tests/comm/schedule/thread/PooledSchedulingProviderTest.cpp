/*
 * Tests PooledSchedulingProvider over a real ThreadPoolProvider that SetUp initialises and starts
 * before the provider is built on it. Each test starts the provider, obtains a handle for a
 * CountingScheduler through pool or bind, starts the handle, and then waits on the scheduler's
 * ThreadRunLog to see how many runs happened and on which thread. TearDown stops and joins the
 * provider before the execution provider under it. The last test drives the factory and its
 * singleton container while the execution container is not open.
 */
#include <gtest/gtest.h>

#include <memory>

#include "comm/provider/SingletonContainer.h"
#include "comm/schedule/thread/PooledSchedulingProvider.h"
#include "comm/schedule/thread/SchedulingProviderFactory.h"
#include "comm/schedule/thread/SimpleThreadContext.h"
#include "comm/thread/ExecutionProviderFactory.h"
#include "comm/thread/ThreadPoolProvider.h"
#include "tests/comm/schedule/thread/ThreadRunLog.h"

using namespace comm::schedule;
using namespace comm::schedule::thread;

namespace pooled_scheduling_provider_test {

// Records each run in its log.
class CountingScheduler final : public IScheduler
{
public:
    // Each call adds one run to the log, which wakes any test blocked in waitForRuns, and also
    // stores the name of the calling thread.
    int32 run(int64) override
    {
        log.record();
        return 2000;
    }
    int64 nextRun(int64) override { return 0; }
    int32 setNotifiable(std::shared_ptr<comm::notify::INotifiable>) override { return 2000; }

    // Public so tests can wait on scheduler->log directly while the provider holds the scheduler.
    comm_thread_testing::ThreadRunLog log;
};

class PooledSchedulingProviderTest : public testing::Test
{
protected:
    // The execution provider must be initialised and started before the pooled provider is
    // constructed over it.
    void SetUp() override
    {
        execution = std::make_shared<comm::thread::ThreadPoolProvider>();
        ASSERT_EQ(execution->init(nullptr, nullptr), 2000);
        ASSERT_EQ(execution->start(), 2000);
        provider = std::make_shared<PooledSchedulingProvider>(execution);
    }
    // Runs after every test, including tests that already stopped and joined the provider
    // themselves. The provider is stopped and joined before the execution provider it runs on, and
    // no return value is checked here.
    void TearDown() override
    {
        provider->stop();
        provider->join(-1);
        execution->stop();
        execution->join(-1);
    }

    std::shared_ptr<comm::thread::ThreadPoolProvider> execution;
    std::shared_ptr<PooledSchedulingProvider> provider;
    // Each test gets a fresh scheduler, so run counts always start at zero.
    std::shared_ptr<CountingScheduler> scheduler = std::make_shared<CountingScheduler>();
};

} // namespace pooled_scheduling_provider_test

using namespace pooled_scheduling_provider_test;

// Before start, pool, bind and join(0) all give 2019 and lend no handle. Null arguments give 2002
// even before start, so argument checks come ahead of the started check.
TEST_F(PooledSchedulingProviderTest, NothingIsLentBeforeStart)
{
    std::shared_ptr<PooledSchedulerHandle> handle;
    const auto context = std::make_shared<SimpleThreadContext>(u"probe", 3);
    EXPECT_EQ(provider->pool(scheduler, handle), 2019);
    EXPECT_EQ(provider->bind(scheduler, context, handle), 2019);
    EXPECT_EQ(provider->join(0), 2019) << "never started";
    EXPECT_EQ(provider->pool(nullptr, handle), 2002);
    EXPECT_EQ(provider->bind(scheduler, nullptr, handle), 2002);
    EXPECT_EQ(handle, nullptr);

    // A provider with no execution provider refuses to start (2021). It is never started, so it
    // needs no stop or join.
    PooledSchedulingProvider withoutExecution(nullptr);
    EXPECT_EQ(withoutExecution.start(), 2021);
}

TEST_F(PooledSchedulingProviderTest, PooledSchedulerRunsAtStartAndAgainWhenNotified)
{
    ASSERT_EQ(provider->start(), 2000);
    // A second start gives the same 2019 that pool and bind give before start.
    EXPECT_EQ(provider->start(), 2019);
    EXPECT_EQ(provider->idleConfig()->maxWait, IdleConfig::pooledProviderPreset().maxWait);
    std::shared_ptr<PooledSchedulerHandle> handle;
    ASSERT_EQ(provider->pool(scheduler, handle), 2000);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->start(), 2000);
    // One run comes from handle->start alone; the second run below needs notify. Each wait gives
    // up after ThreadRunLog::kWaitBound, so a hang fails the test instead of blocking it.
    ASSERT_TRUE(scheduler->log.waitForRuns(1));
    handle->notify();
    ASSERT_TRUE(scheduler->log.waitForRuns(2));
    // The handle is stopped and joined before the provider that lent it.
    EXPECT_EQ(handle->stop(), 2000);
    EXPECT_EQ(handle->join(-1), 2000);
    EXPECT_EQ(provider->stop(), 2000);
    EXPECT_EQ(provider->join(-1), 2000);
    std::shared_ptr<PooledSchedulerHandle> late;
    // After stop and join the provider answers 2019 again, as it did before start.
    EXPECT_EQ(provider->pool(scheduler, late), 2019) << "a stopped provider lends nothing";
}

// Binding a SimpleThreadContext that has no scheduler configuration gives the scheduler a loop
// thread named after the context. After the first run, it runs again only when notified.
TEST_F(PooledSchedulingProviderTest, ContextWithoutSchedulerConfigurationWaitsForNotifications)
{
    ASSERT_EQ(provider->start(), 2000);
    const auto context = std::make_shared<SimpleThreadContext>(u"BoundProbe", 7);
    std::shared_ptr<PooledSchedulerHandle> handle;
    ASSERT_EQ(provider->bind(scheduler, context, handle), 2000);
    ASSERT_EQ(handle->start(), 2000);
    ASSERT_TRUE(scheduler->log.waitForRuns(1));
    // threadName is the name of the thread that made the most recent run.
    EXPECT_EQ(scheduler->log.threadName(), QvString(u"BoundProbe")) << "a loop thread of its own";
    handle->notify();
    ASSERT_TRUE(scheduler->log.waitForRuns(2));
    EXPECT_EQ(handle->stop(), 2000);
    EXPECT_EQ(handle->join(-1), 2000);
    // After join, the context reports that it began but is no longer running.
    EXPECT_TRUE(context->begun());
    EXPECT_FALSE(context->running()) << "the loop thread has ended";
}

// A SchedulerBinding whose config sets internalIdle to 1 reaches five runs with no notify at all,
// and the run times are added into the shared stats object.
TEST_F(PooledSchedulingProviderTest, SchedulerThatWaitsByItselfRunsWithoutNotifications)
{
    ASSERT_EQ(provider->start(), 2000);
    const auto config = std::make_shared<SchedulerConfig>();
    config->internalIdle = 1;
    const auto stats = std::make_shared<SchedulerStats>();
    const auto context = std::make_shared<SchedulerBinding>(u"SelfIdling", 6, config, stats);
    std::shared_ptr<PooledSchedulerHandle> handle;
    ASSERT_EQ(provider->bind(scheduler, context, handle), 2000);
    ASSERT_EQ(handle->start(), 2000);
    ASSERT_TRUE(scheduler->log.waitForRuns(5));
    EXPECT_EQ(scheduler->log.threadName(), QvString(u"SelfIdling"));
    EXPECT_EQ(handle->stop(), 2000);
    EXPECT_EQ(handle->join(-1), 2000);
    EXPECT_GT(stats->totalTime, 0) << "the service runner adds each run's time";
}

// Uses no fixture. The factory answers 2007 and leaves its output null because the execution
// container was never opened. Once the global execution container is closed, a container for this
// factory fails createProvider with 2014, open gives null and current gives 2007.
TEST(SchedulingProviderFactoryTest, OpenedAfterTheExecutionContainerClosedMakesNothing)
{
    SchedulingProviderFactory factory;
    std::shared_ptr<PooledSchedulingProvider> made;
    EXPECT_EQ(factory.createProvider(made), 2007) << "the execution container was never opened";
    EXPECT_EQ(made, nullptr);

    comm::provider::SingletonContainer<comm::thread::ExecutionProviderFactory>::global().close();
    comm::provider::SingletonContainer<SchedulingProviderFactory> container;
    EXPECT_EQ(container.createProvider(made), 2014);
    EXPECT_EQ(container.open(), nullptr);
    std::shared_ptr<PooledSchedulingProvider> current;
    EXPECT_EQ(container.current(current), 2007);
}
