#include <gtest/gtest.h>

#include <memory>

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/provider/SingletonContainer.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/schedule/thread/LogicalThread.h"
#include "comm/schedule/thread/SimpleThreadContext.h"
#include "comm/thread/ThreadPoolProvider.h"
#include "tests/comm/schedule/thread/ThreadRunLog.h"
#include "tests/support/LogCapture.h"

using namespace comm::schedule;
using namespace comm::schedule::thread;
using comm::app::service::ApplicationServices;
using comm::app::service::ApplicationServicesFactory;

namespace logical_thread_test {

class LogicalThreadTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { comm::provider::SingletonContainer<comm::queues::QueuesProviderFactory>::global().open(); }

    void SetUp() override
    {
        execution = std::make_shared<comm::thread::ThreadPoolProvider>();
        ASSERT_EQ(execution->init(nullptr, nullptr), 2000);
        ASSERT_EQ(execution->start(), 2000);
        provider = std::make_shared<PooledSchedulingProvider>(execution);
        ASSERT_EQ(provider->start(), 2000);

        auto config = std::make_shared<comm::app::service::ApplicationServicesConfig>();
        config->ownerKey = 1;
        auto stats = std::make_shared<comm::app::service::ApplicationServicesStats>();
        ASSERT_TRUE(ApplicationServicesFactory::buildConfig(*config).succeeded());
        ASSERT_TRUE(ApplicationServicesFactory::buildStats(*stats).succeeded());
        ASSERT_EQ(ApplicationServicesFactory::createServices(config, stats, services), 2000);
        schedulerConfig = config->scheduling.scheduler;
        schedulerStats = stats->scheduling.scheduler;
    }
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
    EXPECT_EQ(thread.bind(nullptr), 2002);
    ASSERT_EQ(thread.bind(binding), 2000);
    EXPECT_EQ(thread.bind(binding), 2009);
    ASSERT_EQ(thread.start(), 2000);

    ASSERT_EQ(comm_thread_testing::postRecordingTask(services, log), 2000);
    ASSERT_TRUE(log->waitForRuns(1));
    EXPECT_EQ(log->threadName(), QvString(u"BoundWorker"));

    EXPECT_EQ(thread.stop(), 2000);
    EXPECT_EQ(thread.join(-1), 2000);
    EXPECT_TRUE(binding->begun());
    EXPECT_FALSE(binding->running());
    EXPECT_TRUE(thread.isFinished());
}

TEST_F(LogicalThreadTest, FailedStartLeavesNoSchedulerThread)
{
    qvtest::LogCapture capture;
    LogicalThread withoutServices(u"empty", nullptr, provider);
    EXPECT_EQ(withoutServices.start(), 2021);
    EXPECT_FALSE(withoutServices.isRunning());
    EXPECT_EQ(capture.countStartingWith(3, u"start: failed to start the thread"), 1u);

    auto partial = std::make_shared<ApplicationServices>();
    std::shared_ptr<comm::thread::service::IThreadService> scheduling;
    services->getService(comm::thread::service::kSchedulingService, scheduling);
    partial->setService(comm::thread::service::kSchedulingService, scheduling);
    LogicalThread withoutQueues(u"partial", partial, provider);
    EXPECT_EQ(withoutQueues.start(), 2007);
    EXPECT_FALSE(withoutQueues.isRunning());
    EXPECT_EQ(withoutQueues.stop(), 2000) << "already stopped by the failed start";

    PooledSchedulingProvider idle(execution);
    LogicalThread notStaged(u"idle", services, std::shared_ptr<PooledSchedulingProvider>(&idle, [](auto*) {}));
    EXPECT_EQ(notStaged.start(), 2019) << "the provider was never started";
    EXPECT_EQ(capture.countStartingWith(3, u"_stageScheduler: failed to pool the thread's scheduler"), 1u);
}
