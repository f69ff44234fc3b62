/*
 * Tests SchedulingService over a real TaskScheduler that holds a started TimedSchedule in its
 * timed category, with the thread's clock fixed at kServiceTestStart. The fixture registers the
 * service in a map-backed thread services registry, but only tests that call setThreadServices
 * bind that registry to the thread, and the destructor unbinds it so each test starts with none.
 * Tasks arrive by ScheduleMessage, by direct schedule calls, by scheduleAfter on the calling
 * thread, or by a TaskPoster over a registry; countingAction counts their runs in runs.
 */
#include "comm/schedule/service/SchedulingService.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "comm/schedule/service/ScheduleMessage.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/TimedSchedule.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/thread/service/ThreadServices.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::schedule::service {
namespace {

// Microseconds since the epoch; far from zero, so a due time such as 5 ms since 1970 is long past.
constexpr int64 kServiceTestStart = 1700000000000000;

class ServiceTestRegistry : public comm::thread::service::IThreadServices
{
public:
    // Answers 2000 even for an index with no service and gives out null instead, so a missing
    // service shows up only as a null result.
    int32 getService(int32 index, std::shared_ptr<comm::thread::service::IThreadService>& out) const override
    {
        const auto found = services.find(index);
        out = found == services.end() ? nullptr : found->second;
        return 2000;
    }
    int32 setService(int32 index, std::shared_ptr<comm::thread::service::IThreadService> service) override
    {
        services[index] = std::move(service);
        return 2000;
    }
    std::shared_ptr<comm::thread::ILockable> lockable() const override { return nullptr; }
    std::shared_ptr<time::ITimeProvider> timeProvider() const override { return nullptr; }
    std::map<int32, std::shared_ptr<comm::thread::service::IThreadService>> services;
};

class LogTypeTestMessage : public comm::queues::IQueueMessage
{
public:
    int32 type() const override { return comm::queues::kLogMessage; }
    bool hasSource() const override { return false; }
    void setSource(int32) override {}
};

class SchedulingServiceTest : public testing::Test
{
protected:
    // Every stats entry is filled before the TimedSchedule is made and started.
    SchedulingServiceTest()
    {
        task::TimedSchedule::StatsSet stats;
        for (auto& entry : stats) entry = std::make_shared<task::ScheduleStats>();
        timed = std::make_shared<task::TimedSchedule>(stats);
        timed->start();
        config->maxWait = 5000000;
        // The members are built in declaration order before this body runs, so the clock is
        // already in place.
        scheduler->addSchedule(task::ITask::kTimedCategory, timed);
        registry->setService(comm::thread::service::kSchedulingService, service);
    }
    // Unbinds the registry so a later test on this thread starts without services.
    ~SchedulingServiceTest() override { comm::thread::service::setThreadServices(nullptr); }

    std::shared_ptr<task::FunctionAction> countingAction()
    {
        std::shared_ptr<task::FunctionAction> action;
        task::FunctionAction::create([this] { ++runs; return 2000; }, action);
        return action;
    }

    qvtest::ScheduleTestClock clock{kServiceTestStart};
    std::shared_ptr<SchedulerConfig> config = std::make_shared<SchedulerConfig>();
    std::shared_ptr<task::TaskScheduler> scheduler =
        std::make_shared<task::TaskScheduler>(config, std::make_shared<SchedulerStats>());
    std::shared_ptr<task::TimedSchedule> timed;
    std::shared_ptr<SchedulingService> service = std::make_shared<SchedulingService>(scheduler);
    std::shared_ptr<ServiceTestRegistry> registry = std::make_shared<ServiceTestRegistry>();
    int runs = 0;
};

TEST_F(SchedulingServiceTest, ScheduleMessagesCarryTasksAndOtherTypesAreLogged)
{
    qvtest::LogCapture capture;
    // Due 10 µs after the fixed clock, so the schedule keeps that time.
    auto scheduled = std::make_shared<task::TimedTask>(countingAction(), kServiceTestStart + 10);
    service->handleMessage(std::make_shared<ScheduleMessage>(scheduled));
    // handleMessage hands the task to the scheduler at once; its state changes before any run.
    EXPECT_EQ(scheduled->state(), 1);
    service->handleMessage(std::make_shared<LogTypeTestMessage>());
    // A message of any other type is logged at level 3, and nothing is scheduled.
    EXPECT_EQ(capture.count(3, u"handleMessage: received an invalid log message"), 1u);
    EXPECT_EQ(service->run(kServiceTestStart + 10), 2000);
    EXPECT_EQ(runs, 1);
}

TEST_F(SchedulingServiceTest, ScheduleFailuresAreLoggedAndReturned)
{
    qvtest::LogCapture capture;
    // A task with a null action and time 0 is still accepted.
    EXPECT_EQ(service->schedule(std::make_shared<task::TimedTask>(nullptr, 0)), 2000);
    auto ran = std::make_shared<task::TimedTask>(nullptr, 0);
    // A task already in state 1 is refused with 2019, eBadStatus, and the failure is logged.
    ran->setState(1);
    EXPECT_EQ(service->schedule(ran), 2019);
    EXPECT_EQ(capture.count(3, u"schedule: failed to schedule a task [(2019) \"QvError::eBadStatus\"]"), 1u);
    // With no scheduler, start and schedule answer 2021 and nextRun answers 0.
    SchedulingService empty(nullptr);
    EXPECT_EQ(empty.start(), 2021);
    EXPECT_EQ(empty.schedule(ran), 2021);
    EXPECT_EQ(empty.nextRun(5), 0);
}

TEST_F(SchedulingServiceTest, PostingReachesTheThreadsSchedulingService)
{
    EXPECT_EQ(task::scheduleAfter(countingAction(), 0, 0, 1), 2007);   // no services on this thread
    ASSERT_EQ(comm::thread::service::setThreadServices(registry), 2000);
    // Once the registry is bound, the task lands in the timed schedule.
    EXPECT_EQ(task::scheduleAfter(countingAction(), 0, 0, 1), 2000);
    EXPECT_EQ(timed->size(), 1);

    task::TaskPoster poster(registry);
    EXPECT_EQ(task::postTimedTask(poster, countingAction(), 5, 0, 1), 2000);
    // A null task is refused with 2002.
    EXPECT_EQ(poster.post(nullptr), 2002);
    task::TaskPoster withoutScheduler(std::make_shared<ServiceTestRegistry>());
    // A registry without a scheduling service gives 2007, the same answer as a thread with no
    // services.
    EXPECT_EQ(task::postTimedTask(withoutScheduler, countingAction(), 5, 0, 1), 2007);

    // Due now (moved to now + 1 µs) and at 5 ms since 1970: both due at once.
    service->run(kServiceTestStart + 1);
    EXPECT_EQ(runs, 2);
}

// kMax / 1000 + 1 is the smallest delay in ms whose count in microseconds no longer fits in an
// int64; the larger two go further past that limit.
TEST_F(SchedulingServiceTest, ADelayNearTheEndOfTimeStaysInTheFuture)
{
    ASSERT_EQ(comm::thread::service::setThreadServices(registry), 2000);
    constexpr int64 kMax = std::numeric_limits<int64>::max();
    for (const int64 delayMs : {kMax, kMax - 5, kMax / 1000 + 1}) {
        SCOPED_TRACE(delayMs);
        EXPECT_EQ(task::scheduleAfter(countingAction(), delayMs, 0, 1), 2000);
    }
    service->run(kServiceTestStart + 1);
    EXPECT_EQ(runs, 0) << "a far delay wrapped round to the past";
    // All three tasks stay queued and none has run.
    EXPECT_EQ(timed->size(), 3);
}

} // namespace
} // namespace comm::schedule::service
