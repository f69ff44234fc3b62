/*
 * Tests CCommAgentApp through IdleApplication, a runner named WizardUI whose init does nothing.
 * The main test builds a CPluginApplication with a services manager in each case. It then adds
 * either a RemoteLogging plugin or a remote logging service registered with that manager, or
 * neither. It checks which level initRemoteLoggingFromCommandLine hands to the service and which
 * notices get logged. The smaller tests check that a runner is the registered instance only while
 * it lives and accepts each status change, and that run answers eUnexpected without a plugin
 * application.
 */
#include "wizard/app/CommAgent/CCommAgentApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/wizard/app/CommAgent/LoggingServiceStubs.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CPluginFactory.h"
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"
#include "wizard/app/CommAgent/IRemoteLoggingService.h"
#include "wizard/app/CommAgent/PluginLookup.h"

namespace comm_agent_app_test {
namespace {

// Keeps each level passed to setLogLevel, in call order.
class RecordingRemoteLogging final : public qvtest::IgnoringRemoteLoggingService
{
public:
    std::vector<int32> levels;

    QvResult setLogLevel(int32 level) override
    {
        levels.push_back(level);
        return QvResult(QvError::eNoError);
    }
};

// A "RemoteLogging" plugin that hands out a remote logging service.
class RemoteLoggingPlugin final : public IPlugin
{
public:
    explicit RemoteLoggingPlugin(std::shared_ptr<IRemoteLoggingService> service) : _service(std::move(service)) {}

    // Answers only the remote logging interface id, handing out the shared service; any other id
    // gets eInvalidType.
    QvResult queryInterface(const InterfaceId& id, std::shared_ptr<void>& out) override
    {
        if (id != IRemoteLoggingService::kInterfaceId) return QvResult(QvError::eInvalidType);
        out = _service;
        return QvResult(QvError::eNoError);
    }

private:
    std::shared_ptr<IRemoteLoggingService> _service;
};

class IdleApplication final : public CCommAgentApp
{
public:
    IdleApplication() : CCommAgentApp(u"WizardUI") {}
    QvResult init() override { return QvResult(QvError::eNoError); }
};

// Where the remote logging service comes from: nowhere, added straight to the services manager, or
// handed out by a RemoteLogging plugin.
enum class RemoteLogging { none, registeredService, plugin };

// level is what the service should receive, or nullopt when setLogLevel must not be called;
// unknownWarning says whether the level 2 warning about an unknown level is expected.
struct Case
{
    const QvChar* commandLine;
    RemoteLogging remote;
    std::optional<int32> level;
    bool unknownWarning;
};

TEST(CCommAgentAppTest, TheLogLevelOfTheCommandLineReachesTheRemoteLoggingService)
{
    // The first case has a quoted program path and a quoted argument with several switches joined
    // by &. FULL gives 3, Terse 1 and off 0. loud is unknown and draws the warning, while a
    // lower-case loglevel key is not taken at all, so nothing is set and no warning appears.
    const Case cases[] = {
        {u"\"C:\\Program Files\\w.exe\" \"LogLevel=FULL&Debug=on\"", RemoteLogging::registeredService, 3, false},
        {u"w.exe LogLevel=Terse", RemoteLogging::plugin, 1, false},
        {u"w.exe LogLevel=off", RemoteLogging::registeredService, 0, false},
        {u"w.exe LogLevel=loud", RemoteLogging::registeredService, std::nullopt, true},
        {u"w.exe loglevel=full", RemoteLogging::registeredService, std::nullopt, false},
        {u"w.exe LogLevel=normal", RemoteLogging::none, std::nullopt, false},
    };
    for (const Case& entry : cases) {
        // Traces each case by its index in the array.
        SCOPED_TRACE(static_cast<int>(&entry - cases));
        CPluginApplication application({.commandLine = entry.commandLine, .createLogFileCreator = false});
        auto remote = std::make_shared<RecordingRemoteLogging>();
        // The services manager is added in every case; the registeredService cases fetch it after
        // startPlugins.
        application.addFactory(CServicesManagerPlugin::makeFactory());
        if (entry.remote == RemoteLogging::plugin) {
            application.addFactory(CPluginFactory::make(u"RemoteLogging", 0, [remote] {
                return std::make_unique<RemoteLoggingPlugin>(remote);
            }));
        }
        application.startPlugins();
        // The service is added only after the plugins have started, so it goes into the running
        // manager.
        if (entry.remote == RemoteLogging::registeredService) {
            std::shared_ptr<IServicesManager> manager;
            ASSERT_TRUE(getServicesManager(manager).succeeded());
            ASSERT_TRUE(addService<IRemoteLoggingService>(*manager, remote).succeeded());
        }
        IdleApplication runner;

        // Capture starts just before the call, so only the notices of this call are counted.
        qvtest::LogCapture capture;
        EXPECT_TRUE(runner.initRemoteLoggingFromCommandLine().succeeded());
        EXPECT_EQ(remote->levels, entry.level ? std::vector<int32>{*entry.level} : std::vector<int32>{});
        // The level 1 notice about a missing plugin appears whenever no RemoteLogging plugin
        // exists, even when the service was registered. The notice about no service added appears
        // only when neither source exists.
        EXPECT_EQ(capture.count(1, u"No remote logging plugin installed."),
                  entry.remote == RemoteLogging::plugin ? 0u : 1u);
        EXPECT_EQ(capture.count(1, u"No remote logging service added."), entry.remote == RemoteLogging::none ? 1u : 0u);
        EXPECT_EQ(capture.count(2, u"Unknown log level passed at the command line: loud"), entry.unknownWarning ? 1u : 0u);
        // Plugins are stopped before the application goes out of scope at the end of each case.
        application.stopPlugins();
    }
}

// getInstance is null with no runner, points at the runner while it lives and is null again after
// its scope; statusChangeEvent succeeds for started, failed and stopped.
TEST(CCommAgentAppTest, TheRunnerIsRegisteredWhileItLivesAndTakesEveryStatus)
{
    EXPECT_EQ(CCommAgentApp::getInstance(), nullptr);
    {
        IdleApplication runner;
        EXPECT_EQ(CCommAgentApp::getInstance(), &runner);
        EXPECT_TRUE(runner.statusChangeEvent(ePS_Started).succeeded());
        EXPECT_TRUE(runner.statusChangeEvent(ePS_Failed).succeeded());
        EXPECT_TRUE(runner.statusChangeEvent(ePS_Stopped).succeeded());
    }
    EXPECT_EQ(CCommAgentApp::getInstance(), nullptr);
}

// With no CPluginApplication alive, run answers eUnexpected.
TEST(CCommAgentAppTest, RunWithoutAPluginApplicationAnswersUnexpected)
{
    IdleApplication runner;
    EXPECT_EQ(runner.run().getCode(), QvError::eUnexpected);
}

} // namespace
} // namespace comm_agent_app_test
