// The scheduling service as the application services assemble it: work added
// while an iteration runs, and tasks handed over by "schedule" messages.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "comm/provider/SingletonContainer.h"
#include "comm/queues/IMessageFilter.h"
#include "comm/queues/IMessageHandler.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/queues/QueuesService.h"
// Declares comm::schedule::queues before the message names comm::queues.
#include "comm/schedule/queues/DispatchStats.h"
#include "comm/schedule/service/ScheduleMessage.h"
#include "comm/schedule/service/SchedulingService.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "comm/thread/service/ThreadServices.h"
#include "comm/time/PlatformTime.h"
#include "tests/support/comm/AssembledServices.h"

namespace assembled_scheduling_test {

namespace task = comm::schedule::task;
namespace service = comm::schedule::service;
namespace thread = comm::schedule::thread;
using comm::app::service::ApplicationServices;

// The services' maxWait is 100 ms: a wake 10 ms after the iteration at most
// means the work added was seen.
constexpr int64 kSeenWithin = 10000;

// Fixture over the assembled application services: SetUp keeps the services and picks the
// scheduling and queues services out of them by index, and runOnce and nextRun bind those services
// to the calling thread only for the length of the call.
class AssembledSchedulingTest : public testing::Test
{
protected:
    // Opens the global queues provider factory once for the whole suite, before any SetUp
    // assembles services that use it.
    static void SetUpTestSuite() { comm::provider::SingletonContainer<comm::queues::QueuesProviderFactory>::global().open(); }

    void SetUp() override
    {
        qvtest::AssembledServices assembled;
        // An ASSERT here ends only SetUp, so a failed assembly leaves the fields as they were and
        // the test body still runs.
        ASSERT_EQ(qvtest::assembleServices(assembled), 2000);
        services = assembled.services;
        ASSERT_EQ(comm::thread::service::getService(comm::thread::service::kSchedulingService, services, scheduling),
                  2000);
        ASSERT_EQ(comm::thread::service::getService(comm::thread::service::kQueuesService, services, queues), 2000);
    }

    // Runs the scheduling service once, bound to its services as its thread would be.
    void runOnce(int64 now)
    {
        // Binding the services lets code run by the iteration, such as scheduleNow inside an
        // action or a message handler, find this scheduling service; the ASSERT stops before run
        // if the binding failed.
        const thread::ServicesScope scope(services);
        ASSERT_TRUE(scope.bound());
        scheduling->run(now);
    }
    int64 nextRun(int64 now)
    {
        const thread::ServicesScope scope(services);
        return scheduling->nextRun(now);
    }

    // SetUp reassigns all three fields, so each call to SetUp drops the previous assembly and
    // brings in a fresh one.
    std::shared_ptr<ApplicationServices> services;
    std::shared_ptr<service::SchedulingService> scheduling;
    std::shared_ptr<comm::queues::QueuesService> queues;
};

// Wraps function in a FunctionAction of the given type; the action calls function when it runs.
std::shared_ptr<task::FunctionAction> actionOfType(int32 type, std::function<int32()> function)
{
    return std::make_shared<task::FunctionAction>(type, std::move(function));
}

// Posts, on the calling thread's scheduling service, a task due now.
int32 scheduleNow(const std::shared_ptr<task::ITaskAction>& action)
{
    // Uses delay 0, period 0 and fixed delay, and returns the answer of scheduleAfter, which is
    // not 2000 when the calling thread has no services bound.
    return task::scheduleAfter(action, 0, 0, task::ITimedTask::kFixedDelay);
}

// A handler that schedules a generic task due now for every message it gets.
class SchedulingHandler final : public comm::queues::IMessageHandler
{
public:
    explicit SchedulingHandler(std::function<int32()> inner) : _inner(std::move(inner)) {}
    // Ignores the message's content and the scheduling answer; the task goes to whichever services
    // the delivering thread has bound.
    void handleMessage(const std::shared_ptr<comm::queues::IQueueMessage>&) override
    {
        scheduleNow(actionOfType(task::kGenericAction, _inner));
    }

private:
    std::function<int32()> _inner;
};

// A message of log type with no source, so it matches the kLogMessage filter the handler row
// registers.
class LogTypeMessage final : public comm::queues::IQueueMessage
{
public:
    int32 type() const override { return comm::queues::kLogMessage; }
    bool hasSource() const override { return false; }
    void setSource(int32) override {}
};

struct WorkAddedRow
{
    const char* name;
    int32 outerType;   // -1: the work comes from a message handler
    // The type of the task the outer work schedules; the handler row always schedules a generic
    // task.
    int32 innerType;
};


// Each row adds work from inside one iteration, then checks that the next wake falls within
// kSeenWithin rather than at the 100 ms maxWait, and that the added task runs once.
TEST_F(AssembledSchedulingTest, WorkAddedDuringAnIterationIsSeenByItsNextWake)
{
    const WorkAddedRow rows[] = {
        {"session schedules generic", task::kSessionAction, task::kGenericAction},
        {"cleanup schedules generic", task::kCleanupAction, task::kGenericAction},
        {"recording schedules session", task::kRecordingAction, task::kSessionAction},
        {"message handler schedules generic", -1, task::kGenericAction},
    };
    for (const WorkAddedRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Reassembles the services for each row, so tasks and handlers left by an earlier row
        // cannot count toward this one.
        SetUp();
        int innerRuns = 0;
        std::shared_ptr<SchedulingHandler> handler;   // the queues hold handlers weakly
        // The comma expression counts the run, then answers 2000.
        const std::function<int32()> inner = [&innerRuns] { return ++innerRuns, 2000; };
        if (row.outerType >= 0) {
            const thread::ServicesScope scope(services);
            ASSERT_EQ(scheduleNow(actionOfType(row.outerType, [&] {
                          return scheduleNow(actionOfType(row.innerType, inner));
                      })),
                      2000);
        } else {
            handler = std::make_shared<SchedulingHandler>(inner);
            ASSERT_EQ(queues->addHandler(handler,
                                         std::make_shared<comm::queues::MessageTypeFilter>(comm::queues::kLogMessage)),
                      2000);
            ASSERT_EQ(queues->enqueue(std::make_shared<LogTypeMessage>()), 2000);
        }
        // Scheduling with delay 0 makes the outer task due just after it was added; 1000 µs ahead
        // puts that due time at or before the iteration.
        const int64 now = comm::time::nowMicroseconds() + 1000;
        runOnce(now);
        const int64 wake = nextRun(now);
        EXPECT_GT(wake, 0);
        EXPECT_LE(wake, now + kSeenWithin);
        // Runs in 1 ms steps from the wake until the inner task has run or the window has passed.
        for (int64 at = wake; innerRuns == 0 && at <= now + kSeenWithin; at += 1000)
            runOnce(at);
        EXPECT_EQ(innerRuns, 1);
    }
}

TEST_F(AssembledSchedulingTest, NothingAddedKeepsTheLongWait)
{
    const int64 now = comm::time::nowMicroseconds();
    runOnce(now);
    // With nothing queued, the wake is now + 100000 µs.
    EXPECT_EQ(nextRun(now), now + 100000) << "an idle iteration waits the services' maxWait";
}

TEST_F(AssembledSchedulingTest, ScheduleMessageFromAnotherThreadRunsItsTask)
{
    int runs = 0;
    std::shared_ptr<task::ITimedTask> scheduled;
    ASSERT_EQ(task::makeTimedTask(actionOfType(task::kGenericAction, [&runs] { return ++runs, 2000; }), 0, 0,
                                  scheduled),
              2000);
    const int32 target = queues->getQueueId();
    // A second QueuesService on another thread posts a ScheduleMessage that carries the task to
    // the assembled queue's id.
    std::thread other([&] {
        comm::queues::QueuesService sender;
        ASSERT_EQ(sender.load(), 2000);
        ASSERT_EQ(sender.postMessage(target, std::make_shared<service::ScheduleMessage>(scheduled)), 2000);
        int32 flushed = 0;
        // push sends the pending posts and reports in flushed how many went out; one message was
        // posted.
        sender.push(flushed);
        EXPECT_EQ(flushed, 1);
    });
    other.join();
    // Three iterations leave room for delivering the message and for the task's due time.
    for (int i = 0; i < 3; ++i)
        runOnce(comm::time::nowMicroseconds());
    EXPECT_EQ(runs, 1);
    EXPECT_NE(scheduled->state(), 0) << "the message never reached the scheduling service";
}

} // namespace assembled_scheduling_test
