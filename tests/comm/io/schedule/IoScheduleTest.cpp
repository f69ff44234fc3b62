/*
 * Tests the io schedule, which sorts io tasks by stage into pull, device and push schedules, using
 * fake device policies and a journal of task runs. The fixture builds one schedule per test from a
 * builder holding two fake policies and four stats objects, and keeps the pull stats for
 * assertions. The tests cover which tasks add refuses, and how pull tasks share a run by priority
 * and a per-run limit. They also cover how monitor, drive and unmonitor tasks for a device
 * interact with the read policy, and how the schedule runs inside a task scheduler beside timed
 * and queue schedules.
 */
#include "comm/io/schedule/IoSchedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "comm/io/schedule/DeviceSchedule.h"
#include "comm/io/schedule/PullSchedule.h"
#include "comm/io/schedule/PushSchedule.h"
#include "comm/queues/QueuesService.h"
#include "comm/schedule/queues/DispatchSchedules.h"
#include "comm/schedule/task/AbstractTask.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TaskScheduler.h"
#include "comm/schedule/task/TimedSchedule.h"
#include "comm/schedule/task/TimedTask.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::io::schedule {
namespace {

using comm::schedule::task::ScheduleIteration;
using comm::schedule::task::ScheduleResult;
using comm::schedule::task::ScheduleStats;

class TestIoDevice : public device::IDeviceDescriptor
{
};

// An io task that records its runs in a shared journal.
class JournalIoTask : public comm::schedule::task::AbstractTask<comm::schedule::task::ITask::kIoCategory, IIoTask>
{
public:
    // Records its name in the shared journal each time it runs; its stage, kind, session, priority
    // and device decide where the io schedule puts it.
    JournalIoTask(std::vector<std::string>& journal, std::string name, int32 stage, int32 kind)
        : _journal(journal), _name(std::move(name)), _stage(stage), _kind(kind)
    {
    }

    // Journals first and then calls onRun, so any work that onRun adds comes after this task's
    // entry; the result is always 2000.
    int32 run() override
    {
        _journal.push_back(_name);
        if (onRun) onRun();
        return 2000;
    }
    bool isPeriodic() const override { return periodic; }
    bool isCancelled() const override { return state() == comm::schedule::task::TaskState::kCancelled; }
    const QvChar* name() const override { return u"JournalIoTask"; }
    void cancel() override { _markCancelled(); }
    int32 stage() const override { return _stage; }
    int32 kind() const override { return _kind; }
    std::shared_ptr<device::IDeviceDescriptor> descriptor() const override { return device; }
    int64 sessionId() const override { return session; }
    int32 priority() const override { return taskPriority; }

    std::shared_ptr<device::IDeviceDescriptor> device;
    int64 session = 0;
    int32 taskPriority = 5;
    bool periodic = false;
    std::function<void()> onRun;

private:
    std::vector<std::string>& _journal;
    std::string _name;
    int32 _stage;
    int32 _kind;
};

// A device policy whose ready devices the test names.
class FakeDevicePolicy : public IDevicePolicy
{
public:
    void wait(uint32 ms) override { waits.push_back(ms); }
    // Each call counts itself and returns 2000 through the comma operator.
    int32 monitor(const std::shared_ptr<device::IDeviceDescriptor>&) override { return ++monitors, 2000; }
    int32 unmonitor(const std::shared_ptr<device::IDeviceDescriptor>&) override { return ++unmonitors, 2000; }
    int32 notify(const std::shared_ptr<device::IDeviceDescriptor>&) override { return ++notifies, 2000; }
    // Queues the drive task of each device the test has marked ready, in map order; drives of
    // other devices stay waiting.
    int32 selectTasks(const DriveMap& drives, IoTaskQueue& runQueue) override
    {
        for (const auto& entry : drives) {
            if (ready.count(entry.first) != 0) runQueue.push_back(entry.second);
        }
        return 2000;
    }

    std::set<std::shared_ptr<device::IDeviceDescriptor>> ready;
    std::vector<uint32> waits;
    int monitors = 0;
    int unmonitors = 0;
    int notifies = 0;
};

class IoScheduleTest : public testing::Test
{
protected:
    IoScheduleTest()
    {
        builder.readPolicy = readPolicy;
        builder.writePolicy = writePolicy;
        builder.readStats = std::make_shared<ScheduleStats>();
        builder.writeStats = std::make_shared<ScheduleStats>();
        builder.pushStats = std::make_shared<ScheduleStats>();
        builder.pullStats = pullStats;
        // Every test starts from this built schedule; the builder is kept so a test can copy it
        // and build another.
        EXPECT_EQ(builder.build(io), 2000);
    }

    std::shared_ptr<JournalIoTask> task(const std::string& name, int32 stage, int32 kind)
    {
        return std::make_shared<JournalIoTask>(journal, name, stage, kind);
    }
    // A pull-stage task of kind kQueuePull for the given session and priority.
    std::shared_ptr<JournalIoTask> pullTask(const std::string& name, int64 session, int32 priority)
    {
        auto made = task(name, kPullStage, kQueuePull);
        made->session = session;
        made->taskPriority = priority;
        return made;
    }
    // A read-stage task for the fixture's single device, so every device task targets the same
    // descriptor.
    std::shared_ptr<JournalIoTask> deviceTask(const std::string& name, int32 kind)
    {
        auto made = task(name, kReadStage, kind);
        made->device = device;
        return made;
    }
    // Runs the schedule for one iteration with the given budget and returns what it reports.
    ScheduleResult runOnce(int64 budget = 0)
    {
        ScheduleIteration iteration(1, budget, 0);
        ScheduleResult result;
        io->run(iteration, result);
        return result;
    }

    std::shared_ptr<FakeDevicePolicy> readPolicy = std::make_shared<FakeDevicePolicy>();
    std::shared_ptr<FakeDevicePolicy> writePolicy = std::make_shared<FakeDevicePolicy>();
    std::shared_ptr<PullScheduleStats> pullStats = std::make_shared<PullScheduleStats>();
    std::shared_ptr<TestIoDevice> device = std::make_shared<TestIoDevice>();
    IoScheduleBuilder builder;
    std::shared_ptr<IoSchedule> io;
    std::vector<std::string> journal;
};

TEST_F(IoScheduleTest, PullTasksAreCheckedAndRoutedBySession)
{
    // Priorities 0 and 11 are refused with 2022, while 1, 3, 5 and 10 are accepted elsewhere in
    // this file; a task for session 77 is still accepted but counted as spurious.
    EXPECT_EQ(io->add(pullTask("p0", 0, 0)), 2022);
    EXPECT_EQ(io->add(pullTask("p11", 0, 11)), 2022);
    EXPECT_EQ(io->add(pullTask("stray", 77, 3)), 2000);
    EXPECT_EQ(pullStats->spuriousTasks, 1u);
    EXPECT_EQ(io->size(), 1);

    // A monitor-session task for session 5 raises the monitored sessions to two, after which a
    // session-5 pull task is not spurious.
    auto monitor = task("monitor", kPullStage, kMonitorSession);
    monitor->session = 5;
    EXPECT_EQ(io->add(monitor), 2000);
    EXPECT_EQ(pullStats->monitoredSessions, 2u);
    EXPECT_EQ(io->add(pullTask("five", 5, 3)), 2000);
    EXPECT_EQ(pullStats->spuriousTasks, 1u);

    // A standalone pull schedule with its own policy gives 2005 for unmonitoring session 0, then
    // 2008 for unmonitoring session 5, then 2009 for monitoring session 0.
    PullSchedule pull(std::make_shared<PullPolicy>(nullptr), nullptr);
    ASSERT_EQ(pull.start(), 2000);
    EXPECT_EQ(pull.unmonitorSession(0), 2005);
    EXPECT_EQ(pull.unmonitorSession(5), 2008);
    EXPECT_EQ(pull.monitorSession(0), 2009);
}

TEST_F(IoScheduleTest, HigherPrioritiesGetMoreTasksPerTurn)
{
    // Trace: each turn takes up to 10 tasks of priority 10 and one of priority 1, so turn one runs
    // 10 p10 and a p1, turn two runs the last 2 p10 and a p1, and turn three runs the last p1; all
    // 15 run in one full pull.
    for (int index = 0; index < 12; ++index) io->add(pullTask("p10", 0, 10));
    for (int index = 0; index < 3; ++index) io->add(pullTask("p1", 0, 1));
    const ScheduleResult result = runOnce();
    std::vector<std::string> expected(10, "p10");
    expected.insert(expected.end(), {"p1", "p10", "p10", "p1", "p1"});
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(result.executed, 15);
    EXPECT_EQ(pullStats->fullPulls, 1u);
}

TEST_F(IoScheduleTest, TheSessionLimitLeavesTheRestForTheNextRun)
{
    // With 30 tasks of one session, the run stops at 25, reports 5 waiting and asks to run again,
    // which counts as a partial pull; the second run finishes the rest.
    for (int index = 0; index < 30; ++index) io->add(pullTask("p10", 0, 10));
    const ScheduleResult result = runOnce();
    EXPECT_EQ(result.executed, 25);
    EXPECT_EQ(result.waiting, 5);
    EXPECT_EQ(result.nextDue, ScheduleResult::kRunAgain);
    EXPECT_EQ(pullStats->partialPulls, 1u);
    runOnce();
    EXPECT_EQ(journal.size(), 30u);
}

TEST_F(IoScheduleTest, DuplicateMonitorIsLoggedButStillRuns)
{
    qvtest::LogCapture capture;
    // The second monitor of the same device does not reach the policy and is logged at level 2,
    // yet both tasks stay queued and run.
    EXPECT_EQ(io->add(deviceTask("monitor-1", kMonitorTask)), 2000);
    EXPECT_EQ(io->add(deviceTask("monitor-2", kMonitorTask)), 2000);
    EXPECT_EQ(readPolicy->monitors, 1);
    EXPECT_EQ(capture.count(2, u"_scheduleMonitor: ignored request to monitor duplicate descriptor"), 1u);
    runOnce();
    EXPECT_EQ(journal, (std::vector<std::string>{"monitor-1", "monitor-2"}));
}

TEST_F(IoScheduleTest, DriveTasksRunWhenTheDeviceIsReady)
{
    // A drive before any monitor is refused with 2008; once the device is monitored, one drive is
    // taken and a second gives 2009.
    EXPECT_EQ(io->add(deviceTask("early-drive", kDriveTask)), 2008);
    io->add(deviceTask("monitor", kMonitorTask));
    auto drive = deviceTask("drive", kDriveTask);
    drive->periodic = true;
    EXPECT_EQ(io->add(drive), 2000);
    EXPECT_EQ(io->add(deviceTask("second-drive", kDriveTask)), 2009);
    // Until the device is ready the policy selects nothing, so only the monitor runs; after that
    // the periodic drive runs on each run.
    runOnce();
    EXPECT_EQ(journal, (std::vector<std::string>{"monitor"}));
    readPolicy->ready.insert(device);
    runOnce();
    runOnce();
    EXPECT_EQ(journal, (std::vector<std::string>{"monitor", "drive", "drive"}));
}

TEST_F(IoScheduleTest, UnmonitorCancelsTheQueuedDriveTask)
{
    io->add(deviceTask("monitor", kMonitorTask));
    auto drive = deviceTask("drive", kDriveTask);
    io->add(drive);
    // Unmonitor reaches the read policy and moves the queued drive to state 4, so the drive never
    // runs, even after the device is marked ready.
    EXPECT_EQ(io->add(deviceTask("unmonitor", kUnmonitorTask)), 2000);
    EXPECT_EQ(readPolicy->unmonitors, 1);
    EXPECT_EQ(drive->state(), 4);
    readPolicy->ready.insert(device);
    runOnce();
    EXPECT_EQ(journal, (std::vector<std::string>{"monitor", "unmonitor"}));
}

TEST_F(IoScheduleTest, PushTasksRunInOrder)
{
    io->add(task("first", kPushStage, kPushKind));
    io->add(task("second", kPushStage, kPushKind));
    // A push-stage task of kind 3 is refused; accepted pushes run in the order they were added.
    EXPECT_EQ(io->add(task("odd-kind", kPushStage, 3)), 2022);
    runOnce();
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
}

TEST_F(IoScheduleTest, AnUnknownStageIsRefusedAndNotCounted)
{
    qvtest::LogCapture capture;
    auto config = std::make_shared<comm::schedule::SchedulerConfig>();
    auto stats = std::make_shared<comm::schedule::SchedulerStats>();
    // Through a task scheduler, an io task with stage 7 is refused with 2022 and logged at level
    // 3; it is not counted as scheduled, and its state stays 0.
    comm::schedule::task::TaskScheduler scheduler(config, stats);
    scheduler.addSchedule(comm::schedule::task::ITask::kIoCategory, io);
    auto stray = task("stray", 7, 0);
    EXPECT_EQ(scheduler.add(stray), 2022);
    EXPECT_EQ(capture.count(3, u"add: unknown io stage: 7"), 1u);
    EXPECT_EQ(stats->tasksScheduled, 0u);
    EXPECT_EQ(stray->state(), 0);
}

TEST_F(IoScheduleTest, OneSchedulerRunsTimedIoAndQueueWork)
{
    qvtest::ScheduleTestCounter counter;
    qvtest::ScheduleTestClock clock{1700000000000000};
    comm::schedule::task::TimedSchedule::StatsSet timedStats;
    for (auto& entry : timedStats) entry = std::make_shared<ScheduleStats>();
    // One scheduler holds a timed schedule, this io schedule, and push and pull dispatch schedules
    // over a single queues service.
    auto timed = std::make_shared<comm::schedule::task::TimedSchedule>(timedStats);
    ASSERT_EQ(timed->start(), 2000);
    auto provider = std::make_shared<comm::queues::SharedQueuesProvider>();
    auto queues = std::make_shared<comm::queues::QueuesService>(provider);
    ASSERT_EQ(queues->load(), 2000);

    auto config = std::make_shared<comm::schedule::SchedulerConfig>();
    auto stats = std::make_shared<comm::schedule::SchedulerStats>();
    comm::schedule::task::TaskScheduler scheduler(config, stats);
    ASSERT_EQ(scheduler.addSchedule(comm::schedule::task::ITask::kTimedCategory, timed), 2000);
    ASSERT_EQ(scheduler.addSchedule(comm::schedule::task::ITask::kIoCategory, io), 2000);
    ASSERT_EQ(scheduler.addSchedule(0, std::make_shared<comm::schedule::queues::PushDispatchSchedule>(queues, nullptr)),
              2000);
    ASSERT_EQ(scheduler.addSchedule(0, std::make_shared<comm::schedule::queues::PullDispatchSchedule>(queues, nullptr)),
              2000);
    ASSERT_EQ(scheduler.start(), 2000);

    std::shared_ptr<comm::schedule::task::FunctionAction> action;
    comm::schedule::task::FunctionAction::create(
        [&] {
            journal.push_back("timed");
            return 2000;
        },
        action);
    ASSERT_EQ(scheduler.add(std::make_shared<comm::schedule::task::TimedTask>(action, 1700000000000100)), 2000);
    ASSERT_EQ(scheduler.add(task("push", kPushStage, kPushKind)), 2000);
    // Running at the timed task's due time runs it before the push task; both count as scheduled,
    // and the run is not idle.
    scheduler.run(1700000000000100);
    EXPECT_EQ(journal, (std::vector<std::string>{"timed", "push"}));
    EXPECT_EQ(stats->tasksScheduled, 2u);
    EXPECT_EQ(stats->idleRuns, 0u);
    scheduler.stop();
    // stop removes the io schedule from the scheduler.
    EXPECT_EQ(scheduler.containsSchedule(io), false);
}

TEST_F(IoScheduleTest, WorkAddedByAnIoTaskIsSeenByTheNextWake)
{
    constexpr int64 kNow = 1700000000000000;
    constexpr int64 kMaxWait = 100000;
    qvtest::ScheduleTestClock clock{kNow};
    struct Row
    {
        const char* name;
        int32 addingStage;
        bool addsTimed;   // else a push task: its stage ran before
    };
    const Row rows[] = {{"io task adds a timed task", kPushStage, true},
                        {"io task adds to an earlier stage", kPullStage, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy of the fixture builder, so each row builds its own stages over the shared fake
        // policies and stats.
        IoScheduleBuilder fresh = builder;
        std::shared_ptr<IoSchedule> stages;
        ASSERT_EQ(fresh.build(stages), 2000);
        comm::schedule::task::TimedSchedule::StatsSet timedStats;
        for (auto& entry : timedStats) entry = std::make_shared<ScheduleStats>();
        auto timed = std::make_shared<comm::schedule::task::TimedSchedule>(timedStats);
        ASSERT_EQ(timed->start(), 2000);
        auto config = std::make_shared<comm::schedule::SchedulerConfig>();
        config->maxWait = kMaxWait;
        comm::schedule::task::TaskScheduler scheduler(config, std::make_shared<comm::schedule::SchedulerStats>());
        ASSERT_EQ(scheduler.addSchedule(comm::schedule::task::ITask::kTimedCategory, timed), 2000);
        ASSERT_EQ(scheduler.addSchedule(comm::schedule::task::ITask::kIoCategory, stages), 2000);
        ASSERT_EQ(scheduler.start(), 2000);

        // The adding task is either a push task or a pull task on kDefaultSession with priority 5.
        auto adding = row.addingStage == kPushStage ? task("adding", kPushStage, kPushKind)
                                                    : pullTask("adding", kDefaultSession, 5);
        int32 added = 0;
        // While it runs, the task adds either a timed task due at kNow or a push task; per the row
        // comment, the push stage already ran in this pass.
        adding->onRun = [&] {
            if (row.addsTimed) {
                std::shared_ptr<comm::schedule::task::FunctionAction> action;
                comm::schedule::task::FunctionAction::create([] { return 2000; }, action);
                added = scheduler.add(std::make_shared<comm::schedule::task::TimedTask>(action, kNow));
            } else {
                added = scheduler.add(task("late push", kPushStage, kPushKind));
            }
        };
        ASSERT_EQ(scheduler.add(adding), 2000);
        scheduler.run(kNow);
        ASSERT_EQ(added, 2000);
        // nextRun must be at most kNow + 10000, so the added work is not left waiting for a full
        // kMaxWait of 100000.
        EXPECT_LE(scheduler.nextRun(kNow), kNow + 10000) << "waits the maxWait with work due";
    }
}

} // namespace
} // namespace comm::io::schedule
