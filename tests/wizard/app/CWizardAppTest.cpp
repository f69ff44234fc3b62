/*
 * Tests the wizard application object and the built program. The fixture points TMPDIR at a
 * temporary folder, so the log folders the wizard makes land under a per-user path inside it. It
 * also builds a plugin application that each test fills with services-manager and UI plugin
 * factories. The tests cover the log folder layout, the two log files and released service
 * registrations after init, the failure of a run whose report log already exists, and the UI's
 * result becoming the run's result. A last test runs the built program with no display and no
 * terminal and checks its output and logs.
 */
#include "wizard/app/CWizardApp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/wizard/app/CommAgent/LogFileTestSupport.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardUIPlugin.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CPluginFactory.h"
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"
#include "wizard/app/CommAgent/ILoggingService.h"
#include "wizard/app/CommAgent/IRemoteLoggingService.h"
#include "wizard/app/CommAgent/PluginLookup.h"
#include "wizard/app/WizardEntry.h"

namespace wizard_app_test {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;
using qvtest::fileBytes;
using qvtest::fileLine;

// Leading bytes that the main log starts with and the report log must lack.
const std::string kMark = "\xEF\xBB\xBF";

class CWizardAppTest : public ::testing::Test
{
protected:
    std::string wizardFolder() const
    {
        // Expected folder under TMPDIR for the effective user; the log-folder regexes below are
        // matched inside it.
        return (_temporary.path() / ("morvane-" + std::to_string(::geteuid())) / "MorvaneLogs" / "KVLWizard").string();
    }

    void startServicesManager()
    {
        _application.addFactory(CServicesManagerPlugin::makeFactory());
        _application.startPlugins();
    }

    qvtest::TemporaryFolder _temporary;
    // Declared after _temporary so that the folder exists first. Members are destroyed in reverse
    // order, so TMPDIR is restored before the folder is removed.
    qvtest::ScopedEnvironmentVariable _tmpdir{"TMPDIR", _temporary.path().string()};
    CPluginApplication _application{{.commandLine = u"w.exe", .createLogFileCreator = false}};
    const std::shared_ptr<CKVLWizardProductAgent> _agent = std::make_shared<CKVLWizardProductAgent>();
};

TEST_F(CWizardAppTest, EachApplicationObjectGetsItsOwnLogFolderInTheWizardFolder)
{
    std::string firstLogFolder;
    // Two wizard objects in turn: the second must get a log folder different from the first's.
    for (int run = 0; run < 2; ++run) {
        CWizardApp wizard(_agent);
        QvString reportFolder;
        QvString logPath;
        QvString reportLogPath;
        ASSERT_TRUE(wizard.getReportFolder(reportFolder).succeeded());
        ASSERT_TRUE(wizard.getLogFilePath(logPath).succeeded());
        ASSERT_TRUE(wizard.getReportLogFilePath(reportLogPath).succeeded());
        const std::string report = qvtest::utf8(reportFolder);
        // The log folder is "log" plus eight uppercase hex digits plus ".TMP", and it holds a
        // Report subfolder.
        EXPECT_THAT(report, MatchesRegex(wizardFolder() + "/log[0-9A-F]{8}\\.TMP/Report"));
        EXPECT_TRUE(fs::is_directory(report));
        // Removing "Report" leaves the log folder with its trailing slash, for example
        // ".../log0A1B2C3D.TMP/".
        const std::string logFolder = report.substr(0, report.size() - std::string("Report").size());
        EXPECT_EQ(qvtest::utf8(logPath), logFolder + "KVLWizard.log");
        EXPECT_EQ(qvtest::utf8(reportLogPath), report + "/KVLWizard.log");
        // firstLogFolder is empty on the first pass, so the real comparison happens on the second.
        EXPECT_NE(logFolder, firstLogFolder);
        firstLogFolder = logFolder;
        EXPECT_EQ(wizard.getProductAgent(), _agent);
    }
}

TEST_F(CWizardAppTest, InitMakesBothLogFilesAndRegistersTheServicesWithoutKeepingThem)
{
    // The services manager is started before init so that the wizard can register its services
    // with it.
    startServicesManager();
    std::shared_ptr<IServicesManager> manager;
    ASSERT_TRUE(getServicesManager(manager).succeeded());
    std::string logFolder;
    {
        CWizardApp wizard(_agent);
        QvString reportFolder;
        wizard.getReportFolder(reportFolder);
        logFolder = qvtest::utf8(reportFolder);
        logFolder.resize(logFolder.size() - std::string("Report").size());
        ASSERT_EQ(wizard.init().getCode(), QvError::eNoError);

        std::shared_ptr<ILoggingService> logging;
        std::shared_ptr<IRemoteLoggingService> remote;
        ASSERT_TRUE(getService(logging).succeeded());
        ASSERT_TRUE(getService(remote).succeeded());
        logging->log(1, qvtest::kLogTime, u"p", u"T", nullptr, nullptr, u"one\ntwo", 0);
        logging->log(2, qvtest::kLogTime, u"p", u"T", nullptr, nullptr, u"three", 0);
        // Logging is shut down while the wizard still exists, before the files are read below.
        logging->shutdown(1);
    }
    std::shared_ptr<void> released;
    // The lookups still succeed after the wizard is gone but yield null for both interfaces,
    // showing the registrations did not outlive it.
    EXPECT_TRUE(manager->getService(ILoggingService::kInterfaceId, released).succeeded());
    EXPECT_EQ(released, nullptr);
    EXPECT_TRUE(manager->getService(IRemoteLoggingService::kInterfaceId, released).succeeded());
    EXPECT_EQ(released, nullptr);

    // Both logs hold the same record lines; only the main log has the leading bytes and a header
    // line before them.
    const std::string lines = fileLine(1, u"p", u"T", u"one\ntwo") + fileLine(2, u"p", u"T", u"three");
    const std::string mainLog = fileBytes(logFolder + "KVLWizard_00.log");
    EXPECT_EQ(mainLog.rfind(kMark + "Log file started at ", 0), 0u);
    // Everything after the first CRLF, which ends the header line, must equal the records.
    EXPECT_EQ(mainLog.substr(mainLog.find("\r\n") + 2), lines);
    EXPECT_EQ(fileBytes(logFolder + "Report/KVLWizard.log"), lines);
    // Stops the plugins started by startServicesManager before the fixture is torn down.
    _application.stopPlugins();
}

TEST_F(CWizardAppTest, AReportCopyThatExistsFailsInitAndTheRun)
{
    _application.addFactory(CServicesManagerPlugin::makeFactory());
    _application.addFactory(CWizardUIPlugin::makeFactory([] { return QvResult(QvError::eNoError); }));
    CWizardApp wizard(_agent);
    QvString reportLogPath;
    wizard.getReportLogFilePath(reportLogPath);
    // The report log file is created before run, so init finds it already present.
    std::ofstream(qvtest::utf8(reportLogPath)) << "planted";
    // The run fails with eExists and leaves the existing file's content untouched.
    EXPECT_EQ(wizard.run().getCode(), QvError::eExists);
    EXPECT_EQ(fileBytes(qvtest::utf8(reportLogPath)), "planted");
}

TEST_F(CWizardAppTest, TheUIRunsResultEndsTheRun)
{
    _application.addFactory(CServicesManagerPlugin::makeFactory());
    _application.addFactory(CWizardUIPlugin::makeFactory([] { return QvResult(QvError::ePreconditionFailed); }));
    CWizardApp wizard(_agent);
    const QvResult result = wizard.run();
    EXPECT_EQ(result.getCode(), QvError::ePreconditionFailed);
    // This result must map to exit status 229, the same status the program test below expects.
    EXPECT_EQ(processExitStatus(exitCodeOf(result)), 229);
}

// The program itself, as scripts/run starts it, on a machine with neither a
// display nor a terminal: it makes its folders and logs and ends with 2021.
TEST(WizardProgramTest, WithoutDisplayOrTerminalMakesItsFoldersAndLogsAndEndsWith229)
{
    const qvtest::TemporaryFolder temporary;
    // The program is located relative to this test binary: two folders up, then wizard/app.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "wizard" / "app" /
                             "morvane-wizard";
    {
        // Standard input is /dev/null and the output a file: no terminal.
        qvtest::ChildProcess child({program.string()},
                                   {.output = temporary.path() / "output.log",
                                    .environment = {"TMPDIR=" + temporary.path().string(),
                                                    "QV_REGISTRY_ROOT=" + (temporary.path() / "registry").string(),
                                                    "DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND=x11"}});
        // With DISPLAY and WAYLAND_DISPLAY empty, stdin not a terminal and output going to a file,
        // the program has no way to show the wizard. The wait is bounded at two minutes.
        ASSERT_TRUE(child.waitForExit(std::chrono::seconds(120)));
        ASSERT_TRUE(child.exitStatus().has_value());
        EXPECT_TRUE(WIFEXITED(*child.exitStatus()));
        // On failure, the program's whole output is printed alongside the message.
        EXPECT_EQ(WEXITSTATUS(*child.exitStatus()), 229) << fileBytes(temporary.path() / "output.log");
    }
    EXPECT_NE(fileBytes(temporary.path() / "output.log").find("The wizard cannot be shown: no display and no terminal."),
              std::string::npos);
    const fs::path wizardFolder =
        temporary.path() / ("morvane-" + std::to_string(::geteuid())) / "MorvaneLogs" / "KVLWizard";
    ASSERT_TRUE(fs::is_directory(wizardFolder));
    // The TMPDIR is fresh, so the first entry in the wizard folder is taken as this run's log
    // folder.
    const fs::path logFolder = fs::directory_iterator(wizardFolder)->path();
    EXPECT_THAT(logFolder.filename().string(), MatchesRegex("log[0-9A-F]{8}\\.TMP"));

    const std::string mainLog = fileBytes(logFolder / "KVLWizard_00.log");
    const std::string reportLog = fileBytes(logFolder / "Report" / "KVLWizard.log");
    // The records logged before forwarding was installed come first, right after the header.
    EXPECT_THAT(mainLog, MatchesRegex(kMark + "Log file started at [^\r\n]*\r\n"
                                              "[^\r\n]* i: \\[morvane-wizard\\] <Main> [^\r\n]+\r\n"
                                              "[^\r\n]* i: \\[morvane-wizard\\] <Main> OS Language:<[^\r\n]*>\r\n"
                                              "[^\r\n]* i: \\[morvane-wizard\\] <Main> Platform 14\\.0 Build 2030\r\n"
                                              "(.|\r|\n)*"
                                              "The wizard cannot be shown: no display and no terminal\\.\r\n"
                                              "(.|\r|\n)*"
                                              "<Main> Initial plugin shut down notification received\\.\r\n"
                                              "(.|\r|\n)*"
                                              "<Main> Application run finished: 2021 \\(QvError::ePreconditionFailed\\)\r\n"));
    // The report log has neither the leading bytes nor the header line, yet it still records how
    // the run ended.
    EXPECT_EQ(reportLog.rfind("\xEF\xBB\xBF", 0), std::string::npos);
    EXPECT_EQ(reportLog.find("Log file started at"), std::string::npos);
    EXPECT_NE(reportLog.find("Application run finished: 2021"), std::string::npos);
}

} // namespace
} // namespace wizard_app_test
