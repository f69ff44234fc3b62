/*
 * Tests CLogForwarder, which queues log records for a target logging service, and CLoggingForward,
 * which installs a forwarder in the runtime's one forwarder place. GatedLoggingService stands in
 * for the target. It records what it gets and, while closed, holds each caller inside log, so a
 * test can fill the queue or keep a call in flight. The tests cover the debug and statistics
 * switches from setFlags and from the command line, and the Index value. They also cover dropping
 * when the queue is full, the answers of install and uninstall, and uninstall waiting for a call
 * in progress.
 */
#include "wizard/app/CommAgent/CLogForwarder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/WideText.h"
#include "tests/wizard/app/CommAgent/LoggingServiceStubs.h"
#include "wizard/app/CommAgent/CLoggingForward.h"
#include "wizard/app/CommAgent/CPluginApplication.h"

namespace log_forwarder_test {
namespace {

using namespace std::chrono_literals;

// One record as the target received it, with thread and message copied into owned strings.
struct Received
{
    int32 level;
    std::u16string thread;
    std::u16string message;
    int32 index;
};

// Records what the forwarder hands on; while closed, every call waits.
class GatedLoggingService final : public qvtest::IgnoringLoggingService
{
public:
    // Counts the entry and wakes waiters before blocking, so waitUntilEntered also sees a call
    // that is stuck at the gate.
    QvResult log(int32 level, const QvChar*, const QvChar*, const QvChar* thread, const QvChar*, const QvChar*,
                 const QvChar* message, int32 index) override
    {
        std::unique_lock guard(_lock);
        ++_entered;
        _changed.notify_all();
        // While _open is false the caller waits here, which holds up further delivery from the
        // forwarder.
        _changed.wait(guard, [this] { return _open; });
        _received.push_back({level, qvtest::wide(thread), qvtest::wide(message), index});
        return QvResult(QvError::eNoError);
    }

    // Affects only later calls; a caller already past the wait is not stopped.
    void close()
    {
        std::lock_guard guard(_lock);
        _open = false;
    }

    // Wakes every caller waiting at the gate.
    void open()
    {
        std::lock_guard guard(_lock);
        _open = true;
        _changed.notify_all();
    }

    // Blocks until count calls have entered log, whether or not they have passed the gate.
    void waitUntilEntered(int count)
    {
        std::unique_lock guard(_lock);
        _changed.wait(guard, [&] { return _entered >= count; });
    }

    std::vector<std::u16string> messages()
    {
        std::lock_guard guard(_lock);
        std::vector<std::u16string> texts;
        for (const Received& received : _received) texts.push_back(received.message);
        return texts;
    }

    std::vector<Received> received()
    {
        std::lock_guard guard(_lock);
        return _received;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    bool _open = true;
    int _entered = 0;
    std::vector<Received> _received;
};

// Fixed time, process and thread, no function or component, and no index, which leaves the index
// to the forwarder.
void logTo(CLogForwarder& forwarder, int32 level, const QvChar* message)
{
    forwarder.log(level, u"time", u"process", u"thread", nullptr, nullptr, message);
}

// Level 0 passes only with the debug switch and level 5 only with the statistics switch, while
// levels 1 and 6 pass in all four cases.
TEST(CLogForwarderTest, SwitchesDecideWhetherDebugAndStatisticsLinesPass)
{
    struct Case
    {
        bool debug;
        bool stat;
        std::vector<std::u16string> passed;
    };
    const Case cases[] = {
        {false, false, {u"info", u"critical"}},
        {true, false, {u"debug", u"info", u"critical"}},
        {false, true, {u"info", u"statistics", u"critical"}},
        {true, true, {u"debug", u"info", u"statistics", u"critical"}},
    };
    for (const Case& c : cases) {
        const auto target = std::make_shared<GatedLoggingService>();
        {
            // The check after this block relies on the forwarder having delivered every queued
            // record by the time it is destroyed.
            CLogForwarder forwarder(target);
            forwarder.setFlags(c.debug, c.stat, false);
            logTo(forwarder, 0, u"debug");
            logTo(forwarder, 1, u"info");
            logTo(forwarder, 5, u"statistics");
            logTo(forwarder, 6, u"critical");
        }
        EXPECT_EQ(target->messages(), c.passed) << c.debug << c.stat;
    }
}

// Without setFlags, the forwarder takes its switches and index from the command line. On matches
// in any case, Stat=yes does not turn statistics on, and every delivered record carries index 4.
TEST(CLogForwarderTest, CommandLineSetsTheSwitchesAndTheIndex)
{
    struct Case
    {
        const QvChar* commandLine;
        std::vector<std::u16string> passed;
    };
    const Case cases[] = {
        {u"w.exe Debug=ON&Stat=oN&StatDb=on&Index=4", {u"debug", u"statistics"}},
        {u"w.exe Debug=off&Stat=yes&Index=4", {}},
        {u"w.exe Debug=On&Index=4", {u"debug"}},
    };
    for (const Case& c : cases) {
        CPluginApplication application({.commandLine = c.commandLine, .createLogFileCreator = false});
        const auto target = std::make_shared<GatedLoggingService>();
        {
            CLogForwarder forwarder(target);
            logTo(forwarder, 0, u"debug");
            logTo(forwarder, 5, u"statistics");
        }
        EXPECT_EQ(target->messages(), c.passed) << qvtest::utf8(c.commandLine);
        for (const Received& received : target->received()) EXPECT_EQ(received.index, 4);
    }
}

// The first record is taken by the closed target and blocks it, and kMaxWaitingTasks - 1 more fill
// the queue. The next level 3 line is then dropped, while the level 6 line is still delivered once
// the gate opens.
TEST(CLogForwarderTest, AFullQueueDropsAllButCriticalLines)
{
    const auto target = std::make_shared<GatedLoggingService>();
    {
        CLogForwarder forwarder(target);
        target->close();
        logTo(forwarder, 3, u"taken");
        // Makes sure the first record has left the queue and is held in the target before the
        // queue is filled.
        target->waitUntilEntered(1);
        for (uint32 queued = 1; queued < CLogForwarder::kMaxWaitingTasks; ++queued) logTo(forwarder, 3, u"queued");
        logTo(forwarder, 3, u"dropped");
        const auto started = std::chrono::steady_clock::now();
        logTo(forwarder, 6, u"critical");
        // The caller waited for the critical line, but not for ever.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
        target->open();
    }
    const std::vector<std::u16string> messages = target->messages();
    // taken, kMaxWaitingTasks - 1 queued lines and critical make kMaxWaitingTasks + 1, with no
    // dropped line among them.
    ASSERT_EQ(messages.size(), CLogForwarder::kMaxWaitingTasks + 1);
    EXPECT_EQ(messages.front(), u"taken");
    EXPECT_EQ(messages.back(), u"critical");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), u"dropped"), 0);
}

// These tests take the runtime's one forwarder place: no log capture may live meanwhile.
TEST(CLoggingForwardTest, InstallAndUninstallAnswerTheirCodes)
{
    // install rejects null with eBadParameter and a second install with eBadStatus, and uninstall
    // with nothing installed answers eNotInitialized. setFlags succeeds with or without a
    // forwarder, and lines logged after uninstall miss the old target.
    const auto target = std::make_shared<GatedLoggingService>();
    EXPECT_EQ(CLoggingForward::install(nullptr).getCode(), QvError::eBadParameter);
    EXPECT_EQ(CLoggingForward::uninstall().getCode(), QvError::eNotInitialized);
    ASSERT_EQ(CLoggingForward::install(target).getCode(), QvError::eNoError);
    EXPECT_EQ(CLoggingForward::install(target).getCode(), QvError::eBadStatus);
    EXPECT_EQ(CLoggingForward::setFlags(true, false, false).getCode(), QvError::eNoError);
    QvDebug::logMessage(1, nullptr, nullptr, u"%s", u"through the forwarder");
    EXPECT_EQ(CLoggingForward::uninstall().getCode(), QvError::eNoError);
    EXPECT_EQ(CLoggingForward::uninstall().getCode(), QvError::eNotInitialized);
    QvDebug::logMessage(1, nullptr, nullptr, u"%s", u"after the forwarder");
    EXPECT_EQ(CLoggingForward::setFlags(true, true, true).getCode(), QvError::eNoError);

    const std::vector<std::u16string> messages = target->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), u"through the forwarder"), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), u"after the forwarder"), 0);
}

// Uninstall must not return while a record is held inside the target, yet it must not wait for
// threads that only logged through the forwarder earlier.
TEST(CLoggingForwardTest, UninstallWaitsForACallInsideButNotForIdleThreads)
{
    const auto target = std::make_shared<GatedLoggingService>();
    ASSERT_EQ(CLoggingForward::install(target).getCode(), QvError::eNoError);
    CLoggingForward::setFlags(true, true, false);

    // Two threads log once and then stay idle, each holding the sink it used.
    std::promise<void> endIdle;
    // One shared future lets both idle threads wait on a single signal, which is sent only after
    // uninstall has finished.
    std::shared_future<void> idleEnds = endIdle.get_future().share();
    std::vector<std::thread> idle;
    for (int i = 0; i < 2; ++i) {
        idle.emplace_back([idleEnds, i] {
            QvDebug::logMessage(1, nullptr, nullptr, u"idle thread %d logged", i);
            idleEnds.wait();
            QvDebug::logMessage(1, nullptr, nullptr, u"idle thread %d woke up", i);
        });
    }
    // The first lines of both idle threads have reached the target, so both threads are idle from
    // here.
    target->waitUntilEntered(2);

    // A critical line stays inside the forwarder while its task cannot run.
    target->close();
    std::thread critical([] { QvDebug::logMessage(6, nullptr, nullptr, u"%s", u"critical line"); });
    // The critical line has reached the closed gate and is held there.
    target->waitUntilEntered(3);
    std::atomic<bool> uninstalled{false};
    std::thread uninstalling([&] {
        EXPECT_EQ(CLoggingForward::uninstall().getCode(), QvError::eNoError);
        uninstalled = true;
    });
    // Gives uninstall 200 ms to return if it were not waiting; uninstalled still false shows it is
    // blocked.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(uninstalled);
    // The critical thread can be joined while delivery is still blocked; uninstall returns only
    // after the gate opens.
    critical.join();
    target->open();
    uninstalling.join();
    EXPECT_TRUE(uninstalled);

    // Released only after uninstall, so the second lines of the idle threads must not reach the
    // target.
    endIdle.set_value();
    for (std::thread& thread : idle) thread.join();
    const std::vector<std::u16string> messages = target->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), u"critical line"), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), u"idle thread 0 woke up"), 0);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), u"idle thread 1 woke up"), 0);
}

} // namespace
} // namespace log_forwarder_test
