/*
 * Tests CWizardUIPlugin, a plugin that runs a UI function on its own thread. Each test gives it a
 * function that counts its starts and ends, sleeps 50 ms in between and returns a chosen result.
 * The tests check which interfaces the plugin answers, that each start runs the function once
 * after joining any earlier run, and that stop waits for the run and keeps its answer. They also
 * check how start turns the debug and statistics lines on unless the command line sets them. Those
 * logging tests install a recording service through CLoggingForward and uninstall it again while
 * their CPluginApplication is still alive.
 */
#include "wizard/app/CWizardUIPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/WideText.h"
#include "tests/wizard/app/CommAgent/LoggingServiceStubs.h"
#include "wizard/app/CommAgent/CLoggingForward.h"
#include "wizard/app/CommAgent/CPluginApplication.h"

namespace wizard_ui_plugin_test {
namespace {

using namespace std::chrono_literals;

// Counters the UI function bumps; they are atomic because the function runs on the plugin's thread
// while the test reads them.
struct UIRuns
{
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
};

// Builds a plugin whose UI function records its start, sleeps 50 ms so the test can catch it
// mid-run, records its end and returns answer; runs is captured by reference, so it must outlive
// every run.
std::shared_ptr<CWizardUIPlugin> makePlugin(UIRuns& runs, QvResult answer = QvResult(QvError::eNoError))
{
    return std::make_shared<CWizardUIPlugin>([&runs, answer] {
        ++runs.started;
        std::this_thread::sleep_for(50ms);
        ++runs.finished;
        return answer;
    });
}

// Polls every millisecond until count runs have started or 30 seconds pass, then asserts the exact
// count, which fails on a timeout and also when more runs started than expected.
void waitForStarts(const UIRuns& runs, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (runs.started < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // As an ASSERT inside a void helper, a failure ends only this helper, not the calling test.
    ASSERT_EQ(runs.started, count);
}

// queryInterface must hand back the same object cast to IPlugin or IPluginControl and answer
// eInvalidType for any other id, such as the services manager's.
TEST(CWizardUIPluginTest, AnswersForItselfAndItsControlOnly)
{
    UIRuns runs;
    const auto plugin = makePlugin(runs);
    std::shared_ptr<void> out;
    ASSERT_TRUE(plugin->queryInterface(IPlugin::kInterfaceId, out).succeeded());
    EXPECT_EQ(out.get(), static_cast<IPlugin*>(plugin.get()));
    ASSERT_TRUE(plugin->queryInterface(IPluginControl::kInterfaceId, out).succeeded());
    EXPECT_EQ(out.get(), static_cast<IPluginControl*>(plugin.get()));
    EXPECT_EQ(plugin->queryInterface(IServicesManager::kInterfaceId, out).getCode(), QvError::eInvalidType);
    bool canStop = false;
    ASSERT_TRUE(plugin->canStop(canStop).succeeded());
    EXPECT_TRUE(canStop);
}

// The UI answers ePreconditionFailed, a code unlike success, so the test can see that exact answer
// come back through getStopResult.
TEST(CWizardUIPluginTest, EachStartRunsTheUIOnceAndStopWaitsForIt)
{
    CPluginApplication application({.commandLine = u"w.exe", .createLogFileCreator = false});
    UIRuns runs;
    const auto plugin = makePlugin(runs, QvResult(QvError::ePreconditionFailed));
    ASSERT_TRUE(plugin->start(QvContainer()).succeeded());
    waitForStarts(runs, 1);
    // The second start replaces the first thread (joined first) with a new one.
    ASSERT_TRUE(plugin->start(QvContainer()).succeeded());
    // finished is already 1 when the second start returns, which shows start joined the first run
    // before it launched the next.
    EXPECT_EQ(runs.finished, 1);
    waitForStarts(runs, 2);
    // Stop returns once the UI has returned.
    ASSERT_TRUE(plugin->stop(QvContainer()).succeeded());
    // Both runs have ended, so stop joined the second run before it returned.
    EXPECT_EQ(runs.finished, 2);

    // Seeded with ePS_Started so the check shows that getStatus really wrote ePS_Stopped.
    PluginStatus status = ePS_Started;
    plugin->getStatus(status);
    EXPECT_EQ(status, ePS_Stopped);
    QvResult stopResult;
    plugin->getStopResult(stopResult);
    // The stop result is the UI function's own answer, even though start and stop themselves
    // succeeded.
    EXPECT_EQ(stopResult.getCode(), QvError::ePreconditionFailed);
    // Stopping again is harmless.
    EXPECT_TRUE(plugin->stop(QvContainer()).succeeded());
}

// A sink that keeps only the levels of messages starting with "switch test", so other runtime
// logging cannot change the recorded list.
class LevelRecordingService final : public qvtest::IgnoringLoggingService
{
public:
    QvResult log(int32 level, const QvChar*, const QvChar*, const QvChar*, const QvChar*, const QvChar*,
                 const QvChar* message, int32) override
    {
        // rfind from position 0 can match only at the start, so this is a prefix test.
        if (std::u16string(message).rfind(u"switch test", 0) == 0) levels.push_back(level);
        return QvResult(QvError::eNoError);
    }

    std::vector<int32> levels;   // read after the forwarder is gone
};

// Takes the runtime's forwarder place: no log capture may live meanwhile.
TEST(CWizardUIPluginTest, StartSwitchesDebugAndStatisticsLinesOn)
{
    CPluginApplication application({.commandLine = u"w.exe", .createLogFileCreator = false});
    const auto target = std::make_shared<LevelRecordingService>();
    // With the recorder installed, QvDebug::logMessage reaches target through the forwarder.
    ASSERT_TRUE(CLoggingForward::install(target).succeeded());
    // Logged before start; the expected list {0, 5} shows that both of these lines are dropped.
    QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"switch test: debug before");
    QvDebug::logMessage(5, nullptr, nullptr, u"%s", u"switch test: statistics before");
    UIRuns runs;
    const auto plugin = makePlugin(runs);
    ASSERT_TRUE(plugin->start(QvContainer()).succeeded());
    QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"switch test: debug after");
    QvDebug::logMessage(5, nullptr, nullptr, u"%s", u"switch test: statistics after");
    ASSERT_TRUE(plugin->stop(QvContainer()).succeeded());
    ASSERT_TRUE(CLoggingForward::uninstall().succeeded());
    // Only the two lines logged after start arrive, one at level 0 and one at level 5.
    EXPECT_EQ(target->levels, (std::vector<int32>{0, 5}));
}

// The command line's switches win over the defaults that start sets.
TEST(CWizardUIPluginTest, CommandLineSwitchesKeepTheirValuesAcrossStart)
{
    struct Case
    {
        const QvChar* commandLine;
        std::vector<int32> levels;   // of the debug and statistics lines before and after start
    };
    // Debug=off keeps only the later statistics line ({5}) and Stat=OFF only the later debug line.
    // Both off keep nothing, while both on pass all four lines, the ones logged before start too.
    // An unrecognised value such as maybe gives the same {0, 5} as no switch at all.
    const std::vector<Case> cases = {
        {u"w.exe Debug=off", {5}},
        {u"w.exe Stat=OFF", {0}},
        {u"w.exe Debug=off&Stat=off", {}},
        {u"w.exe Debug=on&Stat=on", {0, 5, 0, 5}},
        {u"w.exe Debug=maybe", {0, 5}},
    };
    for (const Case& entry : cases) {
        // Names the command line of a failing case in the test output.
        SCOPED_TRACE(qvtest::utf8(entry.commandLine));
        // Each case builds its own application from its command line and installs and uninstalls
        // the recorder within that application's lifetime.
        CPluginApplication application({.commandLine = entry.commandLine, .createLogFileCreator = false});
        const auto target = std::make_shared<LevelRecordingService>();
        ASSERT_TRUE(CLoggingForward::install(target).succeeded());
        QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"switch test: debug before");
        QvDebug::logMessage(5, nullptr, nullptr, u"%s", u"switch test: statistics before");
        UIRuns runs;
        const auto plugin = makePlugin(runs);
        ASSERT_TRUE(plugin->start(QvContainer()).succeeded());
        QvDebug::logMessage(0, nullptr, nullptr, u"%s", u"switch test: debug after");
        QvDebug::logMessage(5, nullptr, nullptr, u"%s", u"switch test: statistics after");
        ASSERT_TRUE(plugin->stop(QvContainer()).succeeded());
        ASSERT_TRUE(CLoggingForward::uninstall().succeeded());
        EXPECT_EQ(target->levels, entry.levels);
    }
}

} // namespace
} // namespace wizard_ui_plugin_test
