/*
 * Tests the Windows-style process manager: argument passing, descriptor inheritance, command-line
 * launches, per-program debugger settings in the registry, and waiting on, terminating and opening
 * processes by id. Most launches run a child probe that records its argv, environment, working
 * folder and open descriptors. probeReport reads that record after exitCodeAfterEnd has seen the
 * child end. Debugger settings sit under a key made from the program's folder, with the file name
 * as the value name. Each debugger test therefore works on its own copy of a program.
 */
#include "runtime/Code/Process/QvWinProcessManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/registry/RegistryConstants.h"
#include "runtime/Code/Process/QvPlainProcessCreator.h"
#include "runtime/Code/Process/QvProcessLaunchParams.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Registry/QvRegMultiString.h"
#include "tests/runtime/Code/Process/ProcessManagerFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::utf8;

class QvWinProcessManagerTest : public qvtest::ProcessManagerFixture
{
protected:
    // The debugger key of a program's folder ("/a/b" -> "Debugger/|a|b").
    static std::unique_ptr<QvClearEntry> debuggerKey(const std::string& subKey)
    {
        // Opens the given subkey under the runtime's software path in the local-machine hive;
        // every call makes a fresh entry object.
        return std::make_unique<QvClearEntry>(QvString(("Software/MorvaneInc/QvRT/" + subKey).c_str()),
                                              QvClearEntry::kLocalMachine);
    }

    // Replacing every '/' keeps the whole folder path as one key name instead of nested subkeys;
    // no other character is changed.
    static std::string debuggerSubKeyOf(const std::filesystem::path& folder)
    {
        std::string key = folder.string();
        for (char& c : key) {
            if (c == '/') c = '|';
        }
        return "Debugger/" + key;
    }

    // Launches the probe program with the arguments and answers what it got.
    qvtest::ChildProbeReport launchProbe(const QvString& program, const TextList& arguments)
    {
        // The child gets only the probe entry as its environment, so the report can be compared
        // against exactly that one entry.
        const TextList environment = {probeEntry()};
        std::shared_ptr<QvProcess> process;
        const QvResult launched = _manager->launch(&process, program, arguments, &environment, nullptr, false);
        EXPECT_EQ(launched.getCode(), QvError::eNoError) << qvtest::message(launched);
        // The exit check runs only when a process object came back, so a failed launch does not
        // dereference null.
        if (process) {
            EXPECT_EQ(exitCodeAfterEnd(*process), 0u);
        }
        return probeReport();
    }

    // Path of the probe program as a QvString, made once per fixture instance.
    const QvString _probe = text(qvtest::childProbeProgram());
};

TEST_F(QvWinProcessManagerTest, LaunchDeliversEveryArgumentUnchangedAsOneArgvEntry)
{
    // Includes arguments that a shell would split, expand, glob or redirect, plus a quoted one, a
    // UTF-8 one and an empty one; each must reach the child byte for byte.
    const std::vector<std::string> arguments = {"with blank", "\"quoted\"", "it's", "$HOME", "a;b", "*",
                                                "$(id)", "|&>", "caf\xc3\xa9", ""};
    const qvtest::ChildProbeReport report = launchProbe(_probe, texts(arguments));
    // argv[0] is the program path as given, followed by the arguments in order.
    std::vector<std::string> expected = {qvtest::childProbeProgram().string()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(report.arguments, expected);
    EXPECT_EQ(report.environment, std::vector<std::string>{utf8(probeEntry())});
}

TEST_F(QvWinProcessManagerTest, ChildHoldsOnlyTheStandardDescriptorsWhateverIsInherited)
{
    // Opened without close-on-exec, and the launch asks to inherit handles.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Neither the /dev/null descriptor nor the pipe ends may appear in the child; only 0, 1 and 2
    // do.
    EXPECT_EQ(launchProbe(_probe, {}).descriptors, (std::vector<int>{0, 1, 2}));
    for (int fd : {inheritable, pipeEnds[0], pipeEnds[1]}) ::close(fd);
}

TEST_F(QvWinProcessManagerTest, LaunchCommandLineGivesEachTokenOneArgvEntryWithoutItsQuotes)
{
    // The blank in the folder name forces the program path to be quoted in the command line.
    const std::filesystem::path program = _folder.path() / "my app" / "prog";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(qvtest::childProbeProgram(), program);

    // launchCommandLine takes no environment list, so the probe variable is set in this process
    // instead.
    qvtest::ScopedEnvironmentVariable probe(qvtest::kChildProbeVariable, _probePrefix.string());
    std::shared_ptr<QvProcess> process;
    const QvString commandLine(("\"" + program.string() + "\" -v \"a b\"").c_str());
    ASSERT_EQ(_manager->launchCommandLine(&process, commandLine).getCode(), QvError::eNoError);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(exitCodeAfterEnd(*process), 0u);
    // Unlike parseCommandLine, which keeps argument quotes, the launch gives the child "a b"
    // without its quotes as one entry.
    EXPECT_EQ(probeReport().arguments, (std::vector<std::string>{program.string(), "-v", "a b"}));
}

TEST_F(QvWinProcessManagerTest, LaunchWithParamsTakesCommandLineOrProgramWithWorkingFolder)
{
    qvtest::ScopedEnvironmentVariable probe(qvtest::kChildProbeVariable, _probePrefix.string());
    std::shared_ptr<QvProcess> process;
    QvProcessLaunchParams params;
    params.process = &process;
    params.program = _probe;
    params.arguments = texts({"one", "two words"});
    // The probe reports the folder it started in, which must be this one.
    params.workingDirectory = text(_folder.path());
    ASSERT_EQ(_manager->launchWithParams(params).getCode(), QvError::eNoError);
    EXPECT_EQ(exitCodeAfterEnd(*process), 0u);
    qvtest::ChildProbeReport report = probeReport();
    EXPECT_EQ(report.arguments, (std::vector<std::string>{utf8(_probe), "one", "two words"}));
    EXPECT_EQ(report.workingFolder, _folder.path().string());

    QvProcessLaunchParams fromCommandLine;
    fromCommandLine.process = &process;
    // With only commandLine set, the line is split and unquoted as in launchCommandLine.
    fromCommandLine.commandLine = QvString((utf8(_probe) + " \"x y\" z").c_str());
    ASSERT_EQ(_manager->launchWithParams(fromCommandLine).getCode(), QvError::eNoError);
    EXPECT_EQ(exitCodeAfterEnd(*process), 0u);
    EXPECT_EQ(probeReport().arguments, (std::vector<std::string>{utf8(_probe), "x y", "z"}));

    // Params with neither a program nor a command line are rejected.
    EXPECT_EQ(_manager->launchWithParams(QvProcessLaunchParams()).getCode(), QvError::eBadParameter);
}

TEST_F(QvWinProcessManagerTest, MissingProgramFailsWithItsPath)
{
    std::shared_ptr<QvProcess> process;
    const QvString missing = text(_folder.path() / "missing");
    // The failure names the CreateProcess call and quotes the program path, and the out-parameter
    // stays null.
    const QvResult launched = _manager->launch(&process, missing, {}, nullptr, nullptr, false);
    EXPECT_TRUE(launched.failed());
    EXPECT_NE(qvtest::message(launched).find("CreateProcess"), std::string::npos) << qvtest::message(launched);
    EXPECT_NE(qvtest::message(launched).find("program path: \"" + utf8(missing) + "\""), std::string::npos);
    EXPECT_EQ(process, nullptr);
}

TEST_F(QvWinProcessManagerTest, LaunchWithoutDebuggerCreatesItsEmptyValueAndRunsTheProgram)
{
    // This program has no debugger value yet; the launch creates an empty multi-string value under
    // its folder's key.
    const std::filesystem::path program = uniqueProgram(qvtest::childProbeProgram(), "probe");
    const std::string subKey = debuggerSubKeyOf(program.parent_path());
    launchProbe(text(program), texts({"arg"}));
    EXPECT_EQ(probeReport().arguments, (std::vector<std::string>{program.string(), "arg"}));

    int32 type = QvRegEntry::kTypeUnknown;
    ASSERT_EQ(debuggerKey(subKey)->getValueType(text(program.filename()), type).getCode(), QvError::eNoError);
    EXPECT_EQ(type, QvRegEntry::kTypeMultiString);
    // Seeded with one item, so the read must replace it with the empty list.
    QvRegMultiString value{u"not read"};
    EXPECT_EQ(debuggerKey(subKey)->getMultiString(text(program.filename()), value, {}).getCode(), QvError::eNoError);
    EXPECT_TRUE(value.items().empty());

    // An empty value (and an empty first item) means no debugger.
    QvString debuggerPath;
    TextList debuggerArguments;
    EXPECT_EQ(_manager->getDebuggerCommand(text(program), debuggerPath, debuggerArguments).getCode(),
              QvError::eNotFound);
    // An empty first item also means no debugger, even when later items follow it.
    ASSERT_EQ(debuggerKey(subKey)->setMultiString(text(program.filename()), QvRegMultiString{u"", u"x"}).getCode(),
              QvError::eNoError);
    EXPECT_EQ(_manager->getDebuggerCommand(text(program), debuggerPath, debuggerArguments).getCode(),
              QvError::eNotFound);
}

TEST_F(QvWinProcessManagerTest, ConfiguredDebuggerRunsInFrontOfTheProgram)
{
    // The blank in the file name lets the launch below pass a quoted program path.
    const std::filesystem::path program = _folder.path() / "target prog";
    std::filesystem::copy_file("/bin/true", program);
    const std::filesystem::path debugger = uniqueProgram(qvtest::childProbeProgram(), "debugger");
    // The list holds the debugger path first, then its arguments.
    ASSERT_EQ(debuggerKey(debuggerSubKeyOf(program.parent_path()))
                  ->setMultiString(text(program.filename()),
                                   QvRegMultiString{text(debugger), QvString(u"--attach"), QvString(u"two words")})
                  .getCode(),
              QvError::eNoError);

    QvString debuggerPath;
    TextList debuggerArguments;
    ASSERT_EQ(_manager->getDebuggerCommand(text(program), debuggerPath, debuggerArguments).getCode(),
              QvError::eNoError);
    EXPECT_EQ(utf8(debuggerPath), debugger.string());
    // The first item becomes the path, leaving --attach and two words as the two arguments.
    ASSERT_EQ(debuggerArguments.size(), 2u);

    // Quotes around the program are removed before the lookup.
    launchProbe(QvString(("\"" + program.string() + "\"").c_str()), texts({"arg 1", "arg2"}));
    // The probe runs as the debugger. It receives its own arguments first, then the unquoted
    // program path, then the program's arguments, each as one entry.
    EXPECT_EQ(probeReport().arguments, (std::vector<std::string>{debugger.string(), "--attach", "two words",
                                                                  program.string(), "arg 1", "arg2"}));
}

TEST_F(QvWinProcessManagerTest, DebuggerLookupOfAnEmptyPathIsBadParameter)
{
    QvString debuggerPath;
    TextList debuggerArguments;
    EXPECT_EQ(_manager->getDebuggerCommand(QvString(), debuggerPath, debuggerArguments).getCode(),
              QvError::eBadParameter);
}

TEST_F(QvWinProcessManagerTest, UnreadableDebuggerSettingsLaunchTheProgramItself)
{
    const std::filesystem::path program = uniqueProgram(qvtest::childProbeProgram(), "probe");
    // A text where a list belongs: the value cannot be read as a debugger.
    ASSERT_EQ(debuggerKey(debuggerSubKeyOf(program.parent_path()))
                  ->setString(text(program.filename()), u"/bin/false")
                  .getCode(),
              QvError::eNoError);
    // The unreadable value is ignored, and the program runs with no debugger in front of it.
    launchProbe(text(program), {});
    EXPECT_EQ(probeReport().arguments, std::vector<std::string>{program.string()});
}

TEST_F(QvWinProcessManagerTest, WaitAndTerminateByProcessId)
{
    std::shared_ptr<QvProcess> sleeper;
    ASSERT_EQ(_manager->launch(&sleeper, u"/bin/sleep", texts({"60"}), nullptr, nullptr, false).getCode(),
              QvError::eNoError);
    const uint32 processId = sleeper->getProcessId();
    // A zero timeout only polls, and the sleeper is still running.
    EXPECT_EQ(_manager->waitForProcess(processId, 0).getCode(), QvError::eTimeout);
    uint32 threads = 0;
    EXPECT_EQ(_manager->getThreadCount(processId, threads).getCode(), QvError::eNoError);
    // sleep runs a single thread, so the count is exactly 1.
    EXPECT_EQ(threads, 1u);
    // The termination code set by id becomes the exit code seen through the launched object.
    EXPECT_EQ(_manager->terminateProcess(processId, 9).getCode(), QvError::eNoError);
    EXPECT_EQ(_manager->waitForProcess(processId, 0).getCode(), QvError::eNoError);
    uint32 exitCode = 0;
    EXPECT_EQ(sleeper->getExitCode(exitCode).getCode(), QvError::eNoError);
    EXPECT_EQ(exitCode, 9u);
}

TEST_F(QvWinProcessManagerTest, WaitForAMissingProcessIsNotFound)
{
    std::shared_ptr<QvProcess> ended;
    ASSERT_EQ(_manager->launch(&ended, u"/bin/true", {}, nullptr, nullptr, false).getCode(), QvError::eNoError);
    const uint32 processId = ended->getProcessId();
    EXPECT_EQ(exitCodeAfterEnd(*ended), 0u);
    ended.reset();  // the last handle: the id is free again
    EXPECT_EQ(_manager->waitForProcess(processId, 0).getCode(), QvError::eNotFound);
    // Id 0 belongs to no launched child, so it is not found either.
    EXPECT_EQ(_manager->waitForProcess(0, 0).getCode(), QvError::eNotFound);
}

TEST_F(QvWinProcessManagerTest, OpenedProcessReportsItsEnd)
{
    std::shared_ptr<QvProcess> launched;
    ASSERT_EQ(_manager->launch(&launched, u"/bin/sleep", texts({"60"}), nullptr, nullptr, false).getCode(),
              QvError::eNoError);
    std::shared_ptr<QvProcess> opened;
    ASSERT_EQ(_manager->openProcess(launched->getProcessId(), opened).getCode(), QvError::eNoError);
    EXPECT_EQ(opened->getProcessId(), launched->getProcessId());
    // The opened object was not created suspended, so resume is refused.
    EXPECT_EQ(opened->resume().getCode(), QvError::eBadStatus);
    // Terminating through the opened object ends the same child; the launched object then reads
    // exit code 3.
    EXPECT_EQ(opened->terminate(3).getCode(), QvError::eNoError);
    EXPECT_EQ(exitCodeAfterEnd(*launched), 3u);

    std::shared_ptr<QvProcess> none;
    // Id 0 cannot be opened, and the out-parameter stays null.
    EXPECT_TRUE(_manager->openProcess(0, none).failed());
    EXPECT_EQ(none, nullptr);
}

} // namespace
