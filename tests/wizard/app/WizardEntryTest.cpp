// The entry sequence run in child processes (qv_wizard_entry_child, copied into
// a folder of its own as "morvane-wizard"): exit status, log lines and their
// order, log name, current folder, exception filter.

#include "wizard/app/WizardEntry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/Code/QvPlatform.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"

namespace wizard_entry_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Holds the raw wait status, decoded with the POSIX W* macros, and everything the child wrote to
// its output file. The status stays -1 when the child gave no exit status.
struct ChildRun
{
    int status = -1;
    std::string output;

    // This is false for a child killed by a signal, so the crash test reads the status with
    // WIFSIGNALED instead.
    bool exited() const { return WIFEXITED(status); }
    int exitStatus() const { return WEXITSTATUS(status); }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream stream(output);
        // Splits the output on newlines. A last line without a newline still counts.
        for (std::string line; std::getline(stream, line);) result.push_back(line);
        return result;
    }
};

// Each pattern (POSIX extended) matches a line after the line of the one before.
::testing::AssertionResult hasLinesInOrder(const ChildRun& run, const std::vector<std::string>& patterns)
{
    // next only moves forward, so the patterns must match distinct lines in the order given, and
    // other lines may come between them. For example, patterns A then B fail against lines B, A: A
    // matches index 1 and nothing is left after it for B.
    const std::vector<std::string> lines = run.lines();
    std::size_t next = 0;
    for (const std::string& pattern : patterns) {
        // ContainsRegex matches anywhere in the line, so a pattern is anchored only where it uses
        // ^ or $.
        const ::testing::Matcher<const std::string&> matches = ::testing::ContainsRegex(pattern);
        while (next < lines.size() && !matches.Matches(lines[next])) ++next;
        if (next == lines.size()) {
            return ::testing::AssertionFailure() << "no line matching \"" << pattern << "\" in its place in:\n"
                                                 << run.output;
        }
        // Steps past the matched line, so two equal patterns need two separate lines.
        ++next;
    }
    return ::testing::AssertionSuccess();
}

class WizardEntryTest : public ::testing::Test
{
protected:
    // Runs once for the suite. It copies the child program built beside this test into a fresh
    // folder's bin subfolder under the name morvane-wizard. The program name and folder in the
    // child's log therefore come from the copy. The registry folder created here is handed to
    // every child as QV_REGISTRY_ROOT.
    static void SetUpTestSuite()
    {
        folder = new qvtest::TemporaryFolder();
        std::filesystem::create_directories(folder->path() / "bin");
        std::filesystem::create_directories(folder->path() / "registry");
        // /proc/self/exe resolves to this test binary, so the child program is looked up in the
        // same build folder.
        const std::filesystem::path built =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qv_wizard_entry_child";
        std::filesystem::copy_file(built, program());
    }

    static void TearDownTestSuite()
    {
        // Runs after every test of the suite, all of which used this one folder and copy.
        delete folder;
        folder = nullptr;
    }

    static std::filesystem::path program() { return folder->path() / "bin" / "morvane-wizard"; }

    // The program path is put first so it becomes the child's argv[0]. The scenario chooses the
    // child's behaviour through QV_ENTRY_SCENARIO, and TMPDIR and the registry root both point
    // into the test folder. Every run uses the same output.log path. The file is read only after
    // the ChildProcess scope has closed.
    static ChildRun runChild(const std::string& scenario, std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), program().string());
        const std::filesystem::path output = folder->path() / "output.log";
        ChildRun run;
        {
            qvtest::ChildProcess child(arguments,
                                       {.output = output,
                                        .environment = {"QV_ENTRY_SCENARIO=" + scenario,
                                                        "TMPDIR=" + folder->path().string(),
                                                        "QV_REGISTRY_ROOT=" + (folder->path() / "registry").string()}});
            // The child gets at most 120 s. On a timeout this expectation fails, and without an
            // exit status the run keeps -1.
            EXPECT_TRUE(child.waitForExit(std::chrono::seconds(120)));
            // exitStatus is optional. When it is empty, status is left at -1.
            if (child.exitStatus()) run.status = *child.exitStatus();
        }
        std::ifstream file(output);
        run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return run;
    }

    static inline qvtest::TemporaryFolder* folder = nullptr;
};

TEST_F(WizardEntryTest, ARunThatEndsWellLogsItsStepsInOrderAndExitsZero)
{
    // The empty scenario is the run that ends well.
    const ChildRun run = runChild("");
    ASSERT_TRUE(run.exited()) << run.output;
    EXPECT_EQ(run.exitStatus(), 0) << run.output;
    // The order runs like this: the banner, then the two lines saying there is no remote logging,
    // then the wait for the initial plugin and its stop, then the final code 2000. The lines with
    // no log prefix come after that, covering logging shutdown, services release, runtime shutdown
    // and the remaining state.
    EXPECT_TRUE(hasLinesInOrder(run, {
                                         "i: \\[morvane-wizard\\] <Main> .+",
                                         "i: \\[morvane-wizard\\] <Main> OS Language:<.*>$",
                                         "i: \\[morvane-wizard\\] <Main> Platform 14.0 Build 2030$",
                                         "i: .*No remote logging plugin installed\\.$",
                                         "i: .*No remote logging service added\\.$",
                                         "d: .*<Main> Waiting for the initial plugin to be stopped\\.\\.\\.$",
                                         "i: .*<StubUI> Stub plugin stops$",
                                         "d: .*<Main> Wait finished$",
                                         "d: .*<Main> Initial plugin shut down notification received\\.$",
                                         "i: .*Application run finished: 2000 \\(QvError::eNoError\\)$",
                                         "^logging service shutdown\\(1\\)$",
                                         "^services manager released: yes$",
                                         "^runtime shutdown ran$",
                                         "^runtime users after the entry: 0$",
                                         "^runtime exception filter in place: yes$",
                                         "^version text: Version 8\\.0 Build 49$",
                                         "^report folder: /stub/report/folder$",
                                     }));
    // The banner's first line is the OS version text, right before the language.
    const std::vector<std::string> lines = run.lines();
    // The first banner line is platform text, so it is compared with the platform's own version
    // string rather than with a fixed pattern.
    const auto language = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& line) { return line.find("OS Language:<") != line.npos; });
    // Both assertions are needed before language - 1 can be dereferenced.
    ASSERT_NE(language, lines.begin());
    ASSERT_NE(language, lines.end());
    EXPECT_THAT(*(language - 1), ::testing::EndsWith("i: [morvane-wizard] <Main> " +
                                                     qvtest::utf8(QvPlatform::getOsVersionString())));
}

// Each status set on the stub plugin is followed by statusChangeEvent on a pool callback thread,
// not on Main. The wait on Main ends only after the ePS_Stopped change, never after ePS_Started.
TEST_F(WizardEntryTest, StatusChangesReachTheRunnerOnThePoolAndOnlyStoppedEndsTheWait)
{
    const ChildRun run = runChild("");
    ASSERT_TRUE(run.exited()) << run.output;
    EXPECT_TRUE(hasLinesInOrder(run, {"d: .*<StubUI> CPluginControlBase::setStatus\\(\\)\\(ePS_Started\\)$",
                                      "d: .*<QvDynamicPoolWorkerThread\\(Callback\\).*> CCommAgentApp::statusChangeEvent\\(\\)$",
                                      "i: .*<StubUI> Stub plugin stops$",
                                      "d: .*<StubUI> CPluginControlBase::setStatus\\(\\)\\(ePS_Stopped\\)$",
                                      "d: .*<QvDynamicPoolWorkerThread\\(Callback\\).*> CCommAgentApp::statusChangeEvent\\(\\)$",
                                      "d: .*<Main> Wait finished$"}));
}

// The exit status is the low byte of the final code. Codes 0 and 259 both give 1, and their final
// line has no name in parentheses, so the pattern ends at the space.
TEST_F(WizardEntryTest, TheExitStatusKeepsTheLowBitsOfTheFinalCodeAndNeverReadsAFailureAsSuccess)
{
    struct Case
    {
        std::string scenario;
        int status;
        std::string finalLine;
    };
    const std::vector<Case> cases = {
        {"stop-2021", 229, "Application run finished: 2021 \\(QvError::ePreconditionFailed\\)$"},
        {"preinit-2021", 229, "Application run finished: 2021 \\(QvError::ePreconditionFailed\\)$"},
        {"init-fails", 190, "Application run finished: 3006 \\(QvThreadError::eCanceled\\)$"},
        {"preinit-0", 1, "Application run finished: 0 "},
        {"preinit-259", 1, "Application run finished: 259 "},
        {"preinit-1001", 233, "Application run finished: 1001 \\(QvStatus::eYes\\)$"},
    };
    // Each scenario runs in its own child, and all of them write to the same output.log.
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.scenario);
        const ChildRun run = runChild(entry.scenario);
        ASSERT_TRUE(run.exited()) << run.output;
        EXPECT_EQ(run.exitStatus(), entry.status) << run.output;
        // The plugins are stopped and logging shut down whatever ended the run.
        EXPECT_TRUE(hasLinesInOrder(run, {entry.finalLine, "^services manager released: yes$",
                                          "^runtime users after the entry: 0$"}));
    }
}

// A runtime that fails to start gives exit code -1, which reaches the parent as status 255. The
// shutdown functions still run before it exits.
TEST_F(WizardEntryTest, FailingRuntimeInitialisersExit255AfterTheShutdownFunctionsRan)
{
    const ChildRun run = runChild("runtime-fails");
    ASSERT_TRUE(run.exited()) << run.output;
    EXPECT_EQ(run.exitStatus(), 255) << run.output;
    EXPECT_TRUE(hasLinesInOrder(run, {"^runtime shutdown ran$", "^runtime users after the entry: 0$",
                                      "^exit code: -1$"}));
    // With the banner's platform line absent, the run itself never began.
    EXPECT_THAT(run.output, Not(HasSubstr("Platform 14.0 Build 2030")));
}

TEST_F(WizardEntryTest, ArgumentsReachTheParserAsOneQueryStringEitherWay)
{
    // The arguments are either one argument already joined with & or two separate ones. Both forms
    // log the same command line, with Index before LogLevel even though LogLevel is given first.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"LogLevel=full&Index=3"}, {"LogLevel=full", "Index=3"}}) {
        SCOPED_TRACE(arguments.size());
        const ChildRun run = runChild("", arguments);
        EXPECT_TRUE(hasLinesInOrder(run, {"i: .*Command line: Index=3&LogLevel=full$"}));
    }
}

TEST_F(WizardEntryTest, TheProcessPartOfLogLinesIsTheProgramNameOrTheModuleNameWithTheIndex)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string process;
    };
    // With an index, the name gets an underscore and two digits: 3 becomes _03 and 12 becomes _12.
    // Index=0 and a non-numeric index leave the bare name. ModuleName replaces the program name.
    const std::vector<Case> cases = {
        {{}, "morvane-wizard"},
        {{"ModuleName=kvl"}, "kvl"},
        {{"Index=3"}, "morvane-wizard_03"},
        {{"ModuleName=kvl&Index=12"}, "kvl_12"},
        {{"Index=0"}, "morvane-wizard"},
        {{"Index=abc"}, "morvane-wizard"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.process);
        const ChildRun run = runChild("", entry.arguments);
        EXPECT_TRUE(hasLinesInOrder(run, {"i: \\[" + entry.process + "\\] <Main> Platform 14.0 Build 2030$"}));
    }
}

TEST_F(WizardEntryTest, TheCurrentFolderBecomesTheProgramsFolder)
{
    const ChildRun run = runChild("");
    // canonical resolves any links in the folder path so it matches what the child logs. The log
    // dir line may end with a slash, hence the /? in the pattern.
    const std::string folder = std::filesystem::canonical(program().parent_path()).string();
    EXPECT_TRUE(hasLinesInOrder(run, {"d: .*CLogFileCreator::init\\(\\) - log dir: " + folder + "/?$",
                                      "i: .*Current folder: " + folder + "$"}));
}

TEST_F(WizardEntryTest, TheLogLevelReachesTheRemoteLoggingServiceInAnyLetterCase)
{
    struct Case
    {
        std::string argument;
        std::string expected;
    };
    // The level names match in any letter case and map to 0 (off) through 3 (full).
    const std::vector<Case> cases = {
        {"LogLevel=off", "^remote logging setLogLevel\\(0\\)$"},
        {"LogLevel=Terse", "^remote logging setLogLevel\\(1\\)$"},
        {"LogLevel=NORMAL", "^remote logging setLogLevel\\(2\\)$"},
        {"LogLevel=full", "^remote logging setLogLevel\\(3\\)$"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.argument);
        const ChildRun run = runChild("remote-logging", {entry.argument});
        EXPECT_TRUE(hasLinesInOrder(run, {"i: .*No remote logging plugin installed\\.$", entry.expected}));
        // The remote-logging scenario adds a service, so the line saying none was added must not
        // appear.
        EXPECT_THAT(run.output, Not(HasSubstr("No remote logging service added.")));
    }

    // An unknown level gives a warning and no setLogLevel call at all.
    const ChildRun unknown = runChild("remote-logging", {"LogLevel=loud"});
    EXPECT_TRUE(hasLinesInOrder(unknown, {"W: .*Unknown log level passed at the command line: loud$"}));
    EXPECT_THAT(unknown.output, Not(HasSubstr("setLogLevel")));
}

TEST_F(WizardEntryTest, AFaultWhileTheRunWaitsGoesThroughTheGlobalHandlerAndShutsLoggingDown)
{
    // The crash scenario faults while the run waits. The child must end by SIGSEGV after the
    // global handler has logged the crash and shut logging down with 0, where a normal run logs 1.
    // The stub plugin never reaches its stop.
    const ChildRun run = runChild("crash");
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.output;
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
    EXPECT_TRUE(hasLinesInOrder(run, {"i: .*<StubUI> Inside globalExceptionHandler$",
                                      "C: .*<StubUI> \\*\\*\\* Crash \\*\\*\\*$",
                                      "<StubUI> ACCESS_VIOLATION while writing 0000000000000000$",
                                      "^logging service shutdown\\(0\\)$"}));
    EXPECT_THAT(run.output, Not(HasSubstr("Stub plugin stops")));
}

} // namespace
} // namespace wizard_entry_test
