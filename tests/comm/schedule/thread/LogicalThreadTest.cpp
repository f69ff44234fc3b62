#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/provider/SingletonContainer.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/schedule/thread/LogicalThread.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "comm/schedule/thread/SimpleThreadContext.h"
#include "comm/thread/ThreadPoolProvider.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/LogCapture.h"

using namespace comm::schedule;
using namespace comm::schedule::thread;
using comm::app::service::ApplicationServices;
using comm::app::service::ApplicationServicesFactory;

namespace logical_thread_test {

constexpr auto kTaskBound = std::chrono::seconds(60);

// Where posted tasks ran.
class TaskLog
{
public:
    void record()
    {
        QvString name;
        QvDebug::getThreadLogName(name);
        std::lock_guard<std::mutex> guard(_mutex);
        _threadName = name;
        ++_runs;
        _changed.notify_all();
    }
    bool waitForRuns(int count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, kTaskBound, [&] { return _runs >= count; });
    }
    QvString threadName()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _threadName;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _runs = 0;
    QvString _threadName;
};

// Posts a task that records where it ran, from outside the thread: inside the
// services' scope, as every foreign caller must.
int32 postRecordingTask(const std::shared_ptr<comm::thread::service::IThreadServices>& services,
                        const std::shared_ptr<TaskLog>& log)
{
    const ServicesScope scope(services);
    if (!scope.bound())
        return 2007;
    std::shared_ptr<task::FunctionAction> action;
    task::FunctionAction::create(
        [log] {
            log->record();
            return 2000;
        },
        action);
    task::TaskPoster poster(services);
    return task::postTimedTask(poster, action, 0, 0, task::ITimedTask::kFixedDelay);
}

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
    std::shared_ptr<TaskLog> log = std::make_shared<TaskLog>();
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

    ASSERT_EQ(postRecordingTask(services, log), 2000);
    ASSERT_TRUE(log->waitForRuns(1));
    ASSERT_EQ(postRecordingTask(services, log), 2000);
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

    ASSERT_EQ(postRecordingTask(services, log), 2000);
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
