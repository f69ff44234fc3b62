/*
 * Exercises WizInstance's lifecycle and threads. Installation starts a scheduler thread whose name
 * begins with "Wizard" and a blocking pool whose names begin with "WizBlockTasks". Work is refused
 * outside the running state, and ends reach listeners on a "Notify" thread once the task has left
 * the active list. reset cancels running tests and clears what they wrote, and stop ends the
 * scheduler. FailingDrivers makes scheduler creation fail. ScriptedTask acts as a test that either
 * finishes inside execute or waits to be cancelled. startScripted submits one with the instance as
 * its host, and onWizardThread runs a body on the scheduler thread and waits for it.
 */
#include "wizard/lib/Impl/WizInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvTask.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"
#include "sockets/JInet/Interface/IJInetSimpleServiceInstaller.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JScheduler/ISocketIoMonitor.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/wizard/WizInstanceTestSupport.h"
#include "wizard/lib/Impl/WizNetTest.h"
#include "wizard/lib/Impl/WizOrlo.h"
#include "wizard/lib/Impl/WizProbe.h"
#include "wizard/lib/Impl/WizRpc.h"
#include "wizard/lib/Impl/WizTask.h"
#include "wizard/lib/Impl/WizUdp.h"
#include "wizard/lib/Report/WizReport.h"
#include "wizard/lib/Report/WizReportChannel.h"

namespace wizimpltest {
namespace wiz_instance_test {

using sockets::jscheduler::IScheduler;
using sockets::jscheduler::test::LambdaSchedulerTask;

// Drivers that cannot make a scheduler: init fails and the instance stays in state 0.
class FailingDrivers final : public IWizSchedulerDrivers
{
public:
    void acquire() override {}
    void release() override {}
    // This refusal is what makes installWizInstance fail with these drivers.
    QvResult createScheduler(const QvChar*, uint32, int32&) override
    {
        return QvResult::makeError(QvError::eSomeError, u"Failed to create scheduler", QV_LOCATION);
    }
    QvResult destroyScheduler(int32) override { return QvResult(QvError::eNoError); }
    // Every injection is refused, so nothing scheduled through these drivers ever runs.
    QvResult injectTask(int32, std::shared_ptr<sockets::jscheduler::ISchedulerTask>, bool) override
    {
        return QvResult::makeError(QvError::eNotFound, u"Invalid scheduler ID", QV_LOCATION);
    }
};

// A test whose run finishes with the given result at once, or waits to be cancelled.
class ScriptedTask final : public WizTask
{
public:
    ScriptedTask(std::shared_ptr<IWizTaskHost> host, bool finishAtOnce)
        : WizTask(std::move(host), kLevelRpc, 1000), _finishAtOnce(finishAtOnce)
    {
    }
    QvResult execute(IScheduler& scheduler) override
    {
        keepScheduler(scheduler);
        // Tests that start a waiting task poll this flag to learn that it is now active on the
        // scheduler thread.
        executed = true;
        // Without finishAtOnce the task stays in the instance's active list until reset or stop
        // cancels it.
        if (_finishAtOnce) finish(QvResult(QvError::eNoError));
        return QvResult(QvError::eNoError);
    }
    // Keeps the thread name so tests can check that the cancellation ran on the Wizard thread.
    void onCancel() override { cancelThread = currentThreadName(); }
    // What a test still writes after its end: a line of a new channel and a new socket's trace.
    void writeLate()
    {
        // A fresh channel on each call means a write after reset goes through a channel made after
        // the reset.
        createChannel()->write(QvString(u"late line"), 1, false);
        std::shared_ptr<sockets::jinet::IJInetService> installer;
        makeSessionInstaller(installer);
        std::shared_ptr<sockets::jscheduler::ISocketIoMonitor> monitor;
        // The installer from makeSessionInstaller is used as an IJInetIoMonitorSource to get a
        // monitor. Its onOpened produces the socket trace whose " created" line the tests count in
        // the regular report.
        std::static_pointer_cast<sockets::jinet::IJInetIoMonitorSource>(installer)->createIoMonitor(monitor);
        monitor->onOpened();
    }

    std::atomic<bool> executed{false};
    std::string cancelThread;

private:
    const bool _finishAtOnce;
};

// The instance must already be owned by a shared_ptr for shared_from_this. The listener is set
// before submission, so a task that finishes inside execute still reports its end.
std::shared_ptr<ScriptedTask> startScripted(WizInstance& instance, bool finishAtOnce,
                                            std::shared_ptr<IWizTaskListener> listener)
{
    const std::shared_ptr<IWizTaskHost> host = instance.shared_from_this();
    auto task = std::make_shared<ScriptedTask>(host, finishAtOnce);
    task->setListener(std::move(listener));
    // EXPECT is used instead of ASSERT because gtest's ASSERT can only return from void functions.
    EXPECT_TRUE(submitAndSchedule(*host, task, false).succeeded());
    return task;
}

// Runs the body on the instance's scheduler thread and waits for it.
void onWizardThread(WizInstance& instance, std::function<void()> body)
{
    // The lambda captures body by reference. That works because the function waits for the single
    // finished run before it returns.
    auto task = std::make_shared<LambdaSchedulerTask>([&](IScheduler&) { body(); });
    ASSERT_TRUE(instance.schedule(task, false).succeeded());
    ASSERT_TRUE(sockets::jscheduler::test::eventually([&] { return task->finishedRuns() == 1; }));
}

TEST(WizInstanceTest, TheInstallationRunsTheWizardThreadAndTheBlockingPoolAndFillsFiveHosts)
{
    InstalledInstance installed;
    ASSERT_TRUE(installed.installed.succeeded()) << qvtest::utf8(QvString(installed.installed.getMessage()));
    WizInstance& instance = *installed.instance;
    EXPECT_EQ(WizInstance::kStateRunning, instance.getState());

    std::string schedulerThread;
    onWizardThread(instance, [&] { schedulerThread = currentThreadName(); });
    // rfind with position 0 only matches at the start, so a result of 0 means the thread name
    // begins with "Wizard".
    EXPECT_EQ(0u, schedulerThread.rfind("Wizard", 0)) << schedulerThread;

    class NameTask final : public QvTask
    {
    public:
        NameTask() : QvTask(u"blocking", 0) {}
        void run(QvResult& result, QvThread&) override
        {
            thread = currentThreadName();
            ran = true;
            result = QvResult(QvError::eNoError);
        }
        std::string thread;
        std::atomic<bool> ran{false};
    };
    auto blocking = std::make_shared<NameTask>();
    ASSERT_TRUE(instance.runBlocking(blocking).succeeded());
    ASSERT_TRUE(sockets::jscheduler::test::eventually([&] { return blocking->ran.load(); }));
    EXPECT_EQ(0u, blocking->thread.rfind("WizBlockTasks", 0)) << blocking->thread;

    std::shared_ptr<WizOrlo> orlo;
    std::shared_ptr<WizUdp> udp;
    std::shared_ptr<WizRpc> rpc;
    std::shared_ptr<WizProbe> probe;
    std::shared_ptr<WizNetTest> netTest;
    std::shared_ptr<IFoundationObject> reserved;
    for (const QvResult& answer : {instance.getOrloHost(orlo), instance.getUdpHost(udp), instance.getRpcHost(rpc),
                                   instance.getProbeHost(probe), instance.getNetTestHost(netTest)})
        EXPECT_EQ(QvError::eNoError, answer.getCode());
    EXPECT_TRUE(orlo && udp && rpc && probe && netTest);
    // The reserved host is never filled, even on a running instance.
    EXPECT_EQ(QvError::eNotInitialized, instance.getReservedHost(reserved).getCode());
}

TEST(WizInstanceTest, ATestOutsideTheRunningStateIsRefusedWithTheHostsLocationAndLeavesNoTask)
{
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<WizInstance>()> make;
    };
    const std::vector<Case> cases{
        {"before a successful init",
         [] {
             std::shared_ptr<WizInstance> instance;
             // Installation fails, but it still hands back an instance that the case then uses.
             EXPECT_TRUE(installWizInstance(instance, std::make_shared<FailingDrivers>()).failed());
             return instance;
         }},
        {"after stop",
         [] {
             std::shared_ptr<WizInstance> instance;
             EXPECT_TRUE(installWizInstance(instance).succeeded());
             EXPECT_TRUE(instance->stop().succeeded());
             // A second stop on a stopped instance still succeeds.
             EXPECT_TRUE(instance->stop().succeeded()) << "a second stop does nothing";
             return instance;
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::shared_ptr<WizInstance> instance = test.make();
        EXPECT_NE(WizInstance::kStateRunning, instance->getState());
        std::shared_ptr<WizUdp> udp;
        // The hosts can still be fetched outside the running state. Only starting a test through
        // them is refused.
        ASSERT_TRUE(instance->getUdpHost(udp).succeeded());
        const auto listener = std::make_shared<RecordingListener>();
        const QvResult refused =
            udp->startUdpTest(QvString(u"ZID"), QvString(u"127.0.47.1"), QvString(), {4500}, listener);
        EXPECT_EQ(QvError::eBadStatus, refused.getCode());
        const std::string message = qvtest::utf8(QvString(refused.getMessage()));
        // The message must carry, in this order, the appended location in wizudp.cpp and the
        // reason.
        EXPECT_TRUE(containsInOrder(message, {"Appended: ", " at ", "wizudp.cpp", "[", "Instance not running"}))
            << message;
        // A refused start leaves no active task and never calls the listener.
        EXPECT_EQ(0u, instance->activeTaskCount());
        EXPECT_TRUE(listener->finished().empty());
    }
}

TEST(WizInstanceTest, AnEndArrivesAsCompleteOnTheNotifyThreadAfterTheTaskLeftTheListAndOutsideTheLock)
{
    InstalledInstance installed;
    WizInstance& instance = *installed.instance;
    const auto listener = std::make_shared<RecordingListener>();
    const auto next = std::make_shared<RecordingListener>();
    // Starting at 99 shows whether the callback ran at all.
    std::atomic<std::size_t> activeAtEnd{99};
    // The callback reads the active count from inside the end notification. A value of 0 proves
    // the task was removed before the listener was called.
    listener->onFinished = [&](const QvResult&) {
        activeAtEnd = instance.activeTaskCount();
        // The next test starts from inside the callback: the instance lock is free.
        startScripted(instance, true, next);
    };

    startScripted(instance, true, listener);
    ASSERT_TRUE(listener->waitForFinished());
    // If the callback ran under the instance lock, the nested start would block, and this wait for
    // the second end would fail.
    ASSERT_TRUE(next->waitForFinished());

    const RecordingListener::Finished end = listener->finished().front();
    EXPECT_EQ(QvError::eNoError, end.code);
    // The end is delivered on a thread whose name begins with "Notify", not on the scheduler
    // thread.
    EXPECT_EQ(0u, end.thread.rfind("Notify", 0)) << end.thread;
    EXPECT_EQ(0u, activeAtEnd.load());
    // The nested task also finishes at once, so the active count soon returns to 0.
    EXPECT_TRUE(sockets::jscheduler::test::eventually([&] { return instance.activeTaskCount() == 0; }));
}

TEST(WizInstanceTest, TheAdditionalTestsHeaderIsWrittenOncePerRun)
{
    InstalledInstance installed;
    WizInstance& instance = *installed.instance;
    for (int run = 0; run < 2; ++run) {
        // The second call in the same run writes nothing more.
        instance.writeAdditionalTestsHeader();
        instance.writeAdditionalTestsHeader();
        // The backup log sees the header at level 30, index 1.
        EXPECT_TRUE(installed.folder.waitForText("KVLbackup.txt", "  1} [ADDITIONAL TESTS]"));
        EXPECT_NE(std::string::npos, installed.folder.read("KVLbackup.txt").find("{1E"));
        // finalFile returns the regular report's content, which must hold the header exactly once.
        const std::string regular = installed.finalFile("KVLregular.txt");
        EXPECT_EQ(1u, countOf(regular, "[ADDITIONAL TESTS]\r\n\r\n")) << regular;
        // reset starts a new run, which lets the header be written once more in the next pass.
        instance.reset();
        // Reopen the files for the next run.
        installed.folder.openAll(*installed.report);
    }
}

TEST(WizInstanceTest, ResetCancelsTheRunningTestsOnTheWizardThreadWithoutAnEndAndEmptiesTheReport)
{
    InstalledInstance installed;
    WizInstance& instance = *installed.instance;
    const auto listener = std::make_shared<RecordingListener>();
    // This task stays active until cancelled, so reset has something to cancel.
    const auto waiting = startScripted(instance, false, listener);
    ASSERT_TRUE(sockets::jscheduler::test::eventually([&] { return waiting->executed.load(); }));
    instance.writeAdditionalTestsHeader();
    // The header must reach the backup file before reset, so that its removal later is observable.
    ASSERT_TRUE(installed.folder.waitForText("KVLbackup.txt", "[ADDITIONAL TESTS]"));
    EXPECT_EQ(1u, instance.activeTaskCount());

    EXPECT_TRUE(instance.reset().succeeded());
    // The active list is empty as soon as reset returns, even though the cancellation itself runs
    // later on the Wizard thread.
    EXPECT_EQ(0u, instance.activeTaskCount());
    ASSERT_TRUE(sockets::jscheduler::test::eventually([&] { return !waiting->cancelThread.empty(); }));
    EXPECT_EQ(0u, waiting->cancelThread.rfind("Wizard", 0)) << waiting->cancelThread;
    EXPECT_TRUE(waiting->isCancelled());
    // The report reset runs after the cancellation on the same thread.
    ASSERT_TRUE(sockets::jscheduler::test::eventually(
        [&] { return installed.folder.read("KVLbackup.txt").find("[ADDITIONAL TESTS]") == std::string::npos; }));
    // A cancelled task never sends an end to its listener.
    EXPECT_TRUE(listener->finished().empty());
    const std::string regular = installed.finalFile("KVLregular.txt");
    EXPECT_EQ(std::string::npos, regular.find("[ADDITIONAL TESTS]")) << regular;
}

// A test that was running when the run was cancelled may still write; none of
// it reaches the next run's report.
TEST(WizInstanceTest, WhatACancelledTestWritesLaterStaysOutOfTheNextReport)
{
    InstalledInstance installed;
    WizInstance& instance = *installed.instance;
    const auto waiting = startScripted(instance, false, std::make_shared<RecordingListener>());
    ASSERT_TRUE(sockets::jscheduler::test::eventually([&] { return waiting->executed.load(); }));
    // A write while the task is still active, which must reach the backup file first.
    waiting->writeLate();
    ASSERT_TRUE(installed.folder.waitForText("KVLbackup.txt", "late line"));
    // reset must remove the earlier late line from the backup file.
    EXPECT_TRUE(instance.reset().succeeded());
    ASSERT_TRUE(sockets::jscheduler::test::eventually(
        [&] { return installed.folder.read("KVLbackup.txt").find("late line") == std::string::npos; }));

    // The cancelled task writes again after the reset. Neither this line nor its socket trace may
    // appear in the new run.
    waiting->writeLate();
    const auto current = startScripted(instance, false, std::make_shared<RecordingListener>());
    ASSERT_TRUE(sockets::jscheduler::test::eventually([&] { return current->executed.load(); }));
    current->writeLate();
    const std::string regular = installed.finalFile("KVLregular.txt");
    // Only the current task's write counts: one late line and one " created" socket trace.
    EXPECT_EQ(1u, countOf(regular, "late line")) << regular;
    EXPECT_EQ(1u, countOf(regular, " created")) << regular;
    EXPECT_EQ(1u, countOf(installed.folder.read("KVLbackup.txt"), "late line"));
}

TEST(WizInstanceTest, StopEndsTheWizardThreadAndRefusesWork)
{
    InstalledInstance installed;
    WizInstance& instance = *installed.instance;
    const auto listener = std::make_shared<RecordingListener>();
    const auto waiting = startScripted(instance, false, listener);
    ASSERT_TRUE(sockets::jscheduler::test::eventually([&] { return waiting->executed.load(); }));

    // stop while a task is waiting on the scheduler thread.
    EXPECT_TRUE(instance.stop().succeeded());
    EXPECT_EQ(WizInstance::kStateStopped, instance.getState());
    // A stopped instance reports scheduler id 0.
    EXPECT_EQ(0, instance.getSchedulerId());
    EXPECT_EQ(0u, instance.activeTaskCount());
    // stop cancels the waiting task and, like reset, sends it no end.
    EXPECT_TRUE(waiting->isCancelled());
    // Once stopped, the instance refuses any new scheduler work.
    EXPECT_TRUE(instance.schedule(std::make_shared<LambdaSchedulerTask>(), false).failed());
    EXPECT_TRUE(listener->finished().empty());
}

// A blocking job that holds the instance's last reference and lets go of it.
class LastOwnerJob final : public QvTask
{
public:
    explicit LastOwnerJob(std::shared_ptr<WizInstance> instance) : QvTask(u"last owner", 0), _instance(std::move(instance))
    {
    }
    void run(QvResult& result, QvThread&) override
    {
        // If this is the last reference, the instance is destroyed here on the blocking pool's own
        // worker thread.
        _instance.reset();
        released = true;
        result = QvResult(QvError::eNoError);
    }
    std::atomic<bool> released{false};

private:
    std::shared_ptr<WizInstance> _instance;
};

TEST(WizInstanceTest, ALastOwnerThatLetsGoInABlockingJobLeavesTheWorkerAPoolToReturnTo)
{
    // Several rounds make a crash on the worker's return more likely to show.
    for (int round = 0; round < 5; ++round) {
        // With FailingDrivers there is no scheduler, but runBlocking still accepts work.
        auto instance = std::make_shared<WizInstance>(std::make_shared<FailingDrivers>());
        auto job = std::make_shared<LastOwnerJob>(instance);
        ASSERT_TRUE(instance->runBlocking(job).succeeded());
        // Once the test drops its reference, the job may hold the last one when it runs.
        instance.reset();
        ASSERT_TRUE(sockets::jscheduler::test::eventually([&] { return job->released.load(); }));
    }
    // Freed under the worker, a pool crashes the process once its worker returns into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(WizInstanceTest, StoringADirectSpecWritesTheManualEntryOfItsProtocolWithoutLeavingASession)
{
    InstalledInstance installed;
    sockets::jinet::ConnectionSpec spec;
    spec.method = sockets::jinet::ConnectionSpec::kMethodDirect;
    spec.protocol = 1;
    spec.targetPort = 443;
    // Creating an instance shows the next id. Ids go down, so the store's temporary session takes
    // the one in between.
    int32 before = 0;
    ASSERT_TRUE(qvSucceeded(sockets::jinet::JInetInterface::createInstance(before)));
    ASSERT_TRUE(installed.instance->storeConnectionSpec(spec, true).succeeded());
    int32 after = 0;
    ASSERT_TRUE(qvSucceeded(sockets::jinet::JInetInterface::createInstance(after)));
    sockets::jinet::JInetInterface::destroyInstance(before);
    sockets::jinet::JInetInterface::destroyInstance(after);
    // The temporary session took the id between the two and is gone.
    ASSERT_EQ(before - 2, after);
    // No parameters for the in-between id show that the temporary session was destroyed.
    EXPECT_EQ(nullptr, sockets::jinet::JInetInterface::getParameters(before - 1));

    // A store over the product's configuration reads it back.
    auto reader = std::make_shared<sockets::jinet::JInetInstance>();
    // The reader uses the same session installer as the wizard, so it sees the configuration the
    // store wrote.
    ASSERT_TRUE(qvSucceeded(reader->install(makeWizardSessionInstaller())));
    sockets::jinet::JStoredSpecRecord record;
    // The manual entry is read for protocol 1, the protocol of the stored spec.
    ASSERT_TRUE(reader->getSpecStore()->readManual(1, record));
    EXPECT_EQ(sockets::jinet::ConnectionSpec::kMethodDirect, record.method);
    EXPECT_EQ(443, record.targetPort);
}

} // namespace wiz_instance_test
} // namespace wizimpltest
