/*
 * Tests createProcess, mostly by launching a probe program that reports its argv, open
 * descriptors, environment and current folder. readChildProbeReport reads that report back from
 * the prefix passed to the probe in an environment variable. runProbe uses the probe as the
 * program when none is named, sets that variable only around the createProcess call, requires exit
 * code 0, then reads the report. The remaining tests check Windows error codes for failed
 * launches, suspended launches and the resume counts they report, and concurrent launches that
 * must leak no descriptors.
 */
#include "platform/process/ProcessLauncher.h"

#include "tests/support/ChildProbe.h"
#include "tests/platform/process/LaunchedChild.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace platform::process {
namespace {

using qvtest::wide;

class ProcessLauncherTest : public ::testing::Test {
protected:
    // Launches the probe with argv and (optionally) a block; answers its report.
    qvtest::ChildProbeReport runProbe(ProcessCreationParameters info)
    {
        // With no program named, the probe itself is launched.
        if (info.applicationName.empty()) {
            info.applicationName = wide(qvtest::childProbeProgram().string());
        }
        qvtest::ChildProbeReport report;
        CreatedProcess created;
        {
            // The variable exists only while createProcess runs, so a child without a block
            // inherits it and this process gets its old environment back.
            qvtest::ScopedEnvironmentVariable probe(qvtest::kChildProbeVariable, _probePrefix.string());
            EXPECT_EQ(createProcess(info, created), kErrorSuccess);
        }
        // The child must end with 0 before its report is read.
        EXPECT_EQ(qvtest::exitCodeAfterEnd(created.process), 0u);
        EXPECT_TRUE(qvtest::readChildProbeReport(_probePrefix, report));
        return report;
    }

    // This gives the NAME=prefix entry for tests that build their own block, where the child sees
    // nothing else.
    std::string probeEntry() const { return std::string(qvtest::kChildProbeVariable) + "=" + _probePrefix.string(); }

    qvtest::TemporaryFolder _folder;
    std::filesystem::path _probePrefix = _folder.path() / "probe";
};

TEST_F(ProcessLauncherTest, EveryArgumentArrivesAsOneUnchangedArgvEntry)
{
    // Blanks, quotes, shell characters, an empty string, control characters, multibyte text and an
    // invalid byte must each arrive as one unchanged entry, so no shell or re-quoting is involved.
    const std::vector<std::string> argv = {
        "first",        "with blank", "\"quoted\"",  "it's", "$HOME",         "a;b",     "*",
        "",             "back\\slash", "tab\there", "new\nline", "caf\xc3\xa9 \xe2\x82\xac", "$(id)", "|&>",
        "not \xff utf8",
    };
    ProcessCreationParameters info;
    // arguments is the whole argv: "first" becomes argv[0] and the report must match the list
    // exactly.
    for (const std::string& argument : argv) {
        info.arguments.push_back(wide(argument));
    }
    EXPECT_EQ(runProbe(info).arguments, argv);
}

TEST_F(ProcessLauncherTest, ChildHoldsOnlyTheStandardDescriptors)
{
    // Descriptors opened without close-on-exec would be inherited by a plain exec.
    int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    // The duplicate and both pipe ends are also opened without close-on-exec, yet the child must
    // hold only 0, 1 and 2.
    int duplicate = ::dup(inheritable);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);

    ProcessCreationParameters info;
    // This sets argv[0] alone.
    info.arguments = {u"probe"};
    EXPECT_EQ(runProbe(info).descriptors, (std::vector<int>{0, 1, 2}));

    for (int fd : {inheritable, duplicate, pipeEnds[0], pipeEnds[1]}) {
        ::close(fd);
    }
}

TEST_F(ProcessLauncherTest, ProgramPathWithABlankRunsAndIsArgvZero)
{
    const std::filesystem::path program = _folder.path() / "my app" / "prog";
    std::filesystem::create_directories(program.parent_path());
    // A symlink in a folder with a blank in its name is the program launched.
    std::filesystem::create_symlink(qvtest::childProbeProgram(), program);

    ProcessCreationParameters info;
    info.applicationName = wide(program.string());
    info.arguments = {wide(program.string()), u"-v", u"a b"};
    // argv[0] is the full path as given, blank included, not split.
    EXPECT_EQ(runProbe(info).arguments, (std::vector<std::string>{program.string(), "-v", "a b"}));
}

TEST_F(ProcessLauncherTest, WithoutArgumentsArgvIsTheApplicationName)
{
    ProcessCreationParameters info;
    info.applicationName = wide(qvtest::childProbeProgram().string());
    EXPECT_EQ(runProbe(info).arguments, (std::vector<std::string>{qvtest::childProbeProgram().string()}));
}

TEST_F(ProcessLauncherTest, EnvironmentBlockIsTheWholeEnvironment)
{
    // This variable is set in our environment but must not reach the child, because the block
    // replaces the whole environment.
    qvtest::ScopedEnvironmentVariable ours("QV_NOT_FOR_THE_CHILD", "1");
    const std::vector<std::string> entries = {probeEntry(), "A=1", "SPACED= keeps its blank ", "EMPTY=",
                                              "ODD=\xfe\xff"};
    ProcessCreationParameters info;
    info.environmentBlock.emplace();
    for (const std::string& entry : entries) {
        *info.environmentBlock += wide(entry) + u'\0';
    }
    *info.environmentBlock += u'\0';
    EXPECT_EQ(runProbe(info).environment, entries);
}

TEST_F(ProcessLauncherTest, WithoutBlockTheChildGetsOurEnvironment)
{
    // The child sees the value whole, with its '=' and blanks.
    qvtest::ScopedEnvironmentVariable ours("QV_FOR_THE_CHILD", "value with = and blanks");
    const std::vector<std::string> environment = runProbe(ProcessCreationParameters{}).environment;
    EXPECT_NE(std::find(environment.begin(), environment.end(), "QV_FOR_THE_CHILD=value with = and blanks"),
              environment.end());
}

TEST_F(ProcessLauncherTest, WorkingFolderIsTheChildsCurrentFolderButNotWhereTheProgramIsFound)
{
    const std::filesystem::path workingFolder = _folder.path() / "work here";
    std::filesystem::create_directories(workingFolder);
    std::filesystem::create_symlink(qvtest::childProbeProgram(), _folder.path() / "probe-link");

    // A relative program is taken from our current folder, as on Windows.
    const std::filesystem::path ourFolder = std::filesystem::current_path();
    // The relative name "probe-link" is resolved from our current folder, which is changed here.
    // The working folder holds no such link.
    std::filesystem::current_path(_folder.path());
    ProcessCreationParameters info;
    info.applicationName = u"probe-link";
    info.workingFolder = wide(workingFolder.string());
    qvtest::ChildProbeReport report = runProbe(info);
    std::filesystem::current_path(ourFolder);

    EXPECT_EQ(report.workingFolder, workingFolder.string());
    // argv[0] is the relative name exactly as it was given.
    EXPECT_EQ(report.arguments, (std::vector<std::string>{"probe-link"}));
}

TEST_F(ProcessLauncherTest, ConcurrentLaunchesLeakNoDescriptorsAndDoNotWaitForEachOther)
{
    // Children held at their gates while other threads launch: a descriptor of
    // one launch kept by another's child would leak into it or stall it.
    std::vector<CreatedProcess> held(8);
    // Eight /bin/true children are launched suspended (third argument true) and stay held while
    // the launch threads run.
    std::jthread holder([&] {
        for (CreatedProcess& child : held) {
            child = qvtest::launchOrFail("/bin/true", {}, true);
        }
    });
    std::vector<std::jthread> launchers;
    for (int thread = 0; thread < 3; ++thread) {
        // Each thread runs four probe launches, each with its own prefix in a private block. Every
        // child must see only descriptors 0, 1 and 2.
        launchers.emplace_back([&, thread] {
            for (int launch = 0; launch < 4; ++launch) {
                const std::filesystem::path prefix =
                    _folder.path() / ("probe-" + std::to_string(thread) + "-" + std::to_string(launch));
                ProcessCreationParameters info;
                info.applicationName = wide(qvtest::childProbeProgram().string());
                info.environmentBlock =
                    wide(std::string(qvtest::kChildProbeVariable) + "=" + prefix.string()) + u'\0' + u'\0';
                CreatedProcess created;
                ASSERT_EQ(createProcess(info, created), kErrorSuccess);
                EXPECT_EQ(qvtest::exitCodeAfterEnd(created.process), 0u);
                qvtest::ChildProbeReport report;
                ASSERT_TRUE(qvtest::readChildProbeReport(prefix, report));
                EXPECT_EQ(report.descriptors, (std::vector<int>{0, 1, 2}));
            }
        });
    }
    // Clearing the launchers joins them, and then the holder is joined before its children are
    // resumed.
    launchers.clear();
    holder.join();
    for (CreatedProcess& child : held) {
        std::uint32_t previousCount = 0;
        ASSERT_TRUE(child.process.valid());
        // Each held child was suspended once, so resume reports 1, and the child then exits 0.
        EXPECT_EQ(child.primaryThread->resume(previousCount), kErrorSuccess);
        EXPECT_EQ(previousCount, 1u);
        EXPECT_EQ(qvtest::exitCodeAfterEnd(child.process), 0u);
    }
}

TEST_F(ProcessLauncherTest, FailuresAreTheWindowsErrorsAndStartNothing)
{
    const std::filesystem::path notExecutable = _folder.path() / "data.txt";
    { std::ofstream(notExecutable) << "echo would run in a shell\n"; }
    const std::filesystem::path noInterpreter = _folder.path() / "script-without-hash-bang";
    { std::ofstream(noInterpreter) << "touch " << (_folder.path() / "ran").string() << "\n"; }
    // The script is runnable by permission but has no interpreter line.
    std::filesystem::permissions(noInterpreter, std::filesystem::perms::owner_all);
    const std::u16string probe = wide(qvtest::childProbeProgram().string());

    struct Case {
        const char* what;
        std::u16string program;
        std::vector<std::u16string> arguments;
        std::optional<std::u16string> block;
        std::optional<std::u16string> workingFolder;
        std::uint32_t expected;
    };
    // Each case must give its error without starting anything.
    const Case cases[] = {
        {"missing program", wide((_folder.path() / "missing").string()), {}, {}, {}, kErrorFileNotFound},
        {"empty program", u"", {}, {}, {}, kErrorFileNotFound},
        {"file used as a folder", u"/bin/true/inside", {}, {}, {}, kErrorPathNotFound},
        {"folder", wide(_folder.path().string()), {}, {}, {}, kErrorAccessDenied},
        {"not executable", wide(notExecutable.string()), {}, {}, {}, kErrorAccessDenied},
        {"missing working folder", probe, {}, {}, wide((_folder.path() / "gone").string()), kErrorDirectory},
        {"zero inside an argument", probe, {std::u16string(u"a\0b", 3)}, {}, {}, kErrorInvalidParameter},
        {"unpaired surrogate", probe, {std::u16string(1, u'\xD800')}, {}, {}, kErrorNoUnicodeTranslation},
        {"block without its closing zero", probe, {}, std::u16string(u"A=1", 3), {}, kErrorInvalidParameter},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ProcessCreationParameters info;
        info.applicationName = test.program;
        info.arguments = test.arguments;
        info.environmentBlock = test.block;
        info.workingFolder = test.workingFolder;
        // The same error is expected whether or not the launch is suspended, and no process is
        // left.
        for (bool suspended : {false, true}) {
            info.suspended = suspended;
            CreatedProcess created;
            EXPECT_EQ(createProcess(info, created), test.expected);
            EXPECT_FALSE(created.process.valid());
        }
    }

    // A file the kernel cannot run is never handed to a shell. A suspended
    // child only finds out when it is resumed.
    ProcessCreationParameters info;
    info.applicationName = wide(noInterpreter.string());
    CreatedProcess created;
    // Unsuspended, the launch fails at once with kErrorBadExeFormat. Suspended, it succeeds and
    // the child ends with kNotStartedExitCode on resume. The missing "ran" file shows no shell ran
    // the script.
    EXPECT_EQ(createProcess(info, created), kErrorBadExeFormat);
    info.suspended = true;
    ASSERT_EQ(createProcess(info, created), kErrorSuccess);
    std::uint32_t previousCount = 0;
    EXPECT_EQ(created.primaryThread->resume(previousCount), kErrorSuccess);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(created.process), kNotStartedExitCode);
    EXPECT_FALSE(std::filesystem::exists(_folder.path() / "ran"));
}

TEST_F(ProcessLauncherTest, ExitCodesOfPlainPrograms)
{
    EXPECT_EQ(qvtest::exitCodeAfterEnd(qvtest::launchOrFail("/bin/true").process), 0u);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(qvtest::launchOrFail("/bin/false").process), 1u);
}

TEST_F(ProcessLauncherTest, SuspendedChildRunsOnlyAfterResume)
{
    CreatedProcess created = qvtest::launchOrFail("/bin/true", {}, true);
    ASSERT_TRUE(created.process.valid());
    EXPECT_EQ(created.processId, created.process.processId());

    // Still the forked image of this program, waiting at its gate.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(created.processId) + "/exe"),
              qvtest::childProbeProgram());
    // The held child has not ended, so a zero wait times out.
    EXPECT_EQ(created.process.wait(0).waitCode, kWaitTimeout);

    std::uint32_t previousCount = 99;
    EXPECT_EQ(created.primaryThread->resume(previousCount), kErrorSuccess);
    // The first resume reports one suspension; the second, after the child has ended, reports 0.
    EXPECT_EQ(previousCount, 1u);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(created.process), 0u);

    EXPECT_EQ(created.primaryThread->resume(previousCount), kErrorSuccess);
    EXPECT_EQ(previousCount, 0u);
}

TEST_F(ProcessLauncherTest, ResumeOfAChildNotCreatedSuspendedFindsNoSuspension)
{
    CreatedProcess created = qvtest::launchOrFail("/bin/true");
    std::uint32_t previousCount = 99;
    EXPECT_EQ(created.primaryThread->resume(previousCount), kErrorSuccess);
    // A child launched unsuspended has no suspension to report.
    EXPECT_EQ(previousCount, 0u);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(created.process), 0u);
}

TEST_F(ProcessLauncherTest, ClosingTheGateWithoutResumeEndsTheChildUnrun)
{
    ProcessCreationParameters info;
    info.applicationName = wide(qvtest::childProbeProgram().string());
    info.suspended = true;
    CreatedProcess created;
    {
        qvtest::ScopedEnvironmentVariable probe(qvtest::kChildProbeVariable, _probePrefix.string());
        ASSERT_EQ(createProcess(info, created), kErrorSuccess);
    }
    // Dropping the primary thread without resuming ends the child unrun, so it writes no report.
    created.primaryThread.reset();
    EXPECT_EQ(qvtest::exitCodeAfterEnd(created.process), kNotStartedExitCode);
    qvtest::ChildProbeReport report;
    EXPECT_FALSE(qvtest::readChildProbeReport(_probePrefix, report));
}

TEST_F(ProcessLauncherTest, ResumeAfterTheSuspendedChildWasTerminatedFindsNoSuspension)
{
    CreatedProcess created = qvtest::launchOrFail("/bin/true", {}, true);
    // Terminating while suspended gives code 5, and a later resume finds nothing to undo.
    ASSERT_EQ(created.process.terminate(5), kErrorSuccess);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(created.process), 5u);
    std::uint32_t previousCount = 99;
    EXPECT_EQ(created.primaryThread->resume(previousCount), kErrorSuccess);
    EXPECT_EQ(previousCount, 0u);
}

}  // namespace
}  // namespace platform::process
