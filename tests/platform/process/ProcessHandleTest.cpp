/*
 * Tests ProcessHandle, openProcess and exitCodeOfEndedChild, which report Linux children with
 * Windows-style exit codes, wait codes and errors. The first test checks the exit-code mapping on
 * a table of child end reasons. The others launch /bin/sleep or /bin/true, end them with terminate
 * or a raw kill, and read back exit codes and wait results. They also check that an ended child's
 * id stays taken while any handle holds it. Two tests fork an intermediate process that exits at
 * once, so the grandchild they open is not this process's child.
 */
#include "platform/process/ProcessHandle.h"

#include "platform/process/ExitStatus.h"
#include "tests/platform/process/LaunchedChild.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace platform::process {
namespace {

class ProcessHandleTest : public ::testing::Test {
protected:
    // A sleeping child that only ends when something ends it.
    CreatedProcess launchSleeper() { return qvtest::launchOrFail("/bin/sleep", {"300"}); }
};

// The table shows an exit status passing through unchanged, even when a termination code was
// recorded. A signal gives 128 plus its number: SIGTERM 15 gives 143, SIGKILL 9 gives 137, and a
// dumped SIGSEGV 11 gives 139. The recorded code wins only when the signal is SIGKILL.
TEST(ExitStatusTest, ChildEndsBecomeWindowsExitCodes)
{
    struct Case {
        int siCode;
        int siStatus;
        std::optional<std::uint32_t> terminationCode;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {CLD_EXITED, 0, std::nullopt, 0},
        {CLD_EXITED, 255, std::nullopt, 255},
        {CLD_EXITED, 3, 7u, 3},  // ended by itself before the kill landed
        {CLD_KILLED, SIGTERM, std::nullopt, 143},
        {CLD_KILLED, SIGKILL, std::nullopt, 137},
        {CLD_KILLED, SIGKILL, 7u, 7},
        {CLD_KILLED, SIGKILL, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {CLD_KILLED, SIGTERM, 7u, 143},  // someone else's signal, not the termination
        {CLD_DUMPED, SIGSEGV, std::nullopt, 139},
    };
    for (const Case& test : cases) {
        // Each failure is labelled with its siCode/siStatus pair, so a bad row can be told apart.
        SCOPED_TRACE(::testing::Message() << test.siCode << "/" << test.siStatus);
        EXPECT_EQ(exitCodeOfEndedChild(test.siCode, test.siStatus, test.terminationCode), test.expected);
    }
}

TEST_F(ProcessHandleTest, RunningChildIsStillActiveUntilTerminatedWithItsCode)
{
    CreatedProcess child = launchSleeper();
    std::uint32_t exitCode = 0;
    EXPECT_EQ(child.process.getExitCode(exitCode), kErrorSuccess);
    // While the child runs, its code is kStillActive and both a zero wait and a 20 wait time out.
    EXPECT_EQ(exitCode, kStillActive);
    EXPECT_EQ(child.process.wait(0).waitCode, kWaitTimeout);
    EXPECT_EQ(child.process.wait(20).waitCode, kWaitTimeout);

    EXPECT_EQ(child.process.terminate(7), kErrorSuccess);
    // The code given to terminate is the one read back, as in the table's SIGKILL-with-code rows.
    EXPECT_EQ(qvtest::exitCodeAfterEnd(child.process), 7u);
    // An ended process can be terminated no more, and keeps its code.
    EXPECT_EQ(child.process.terminate(9), kErrorAccessDenied);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(child.process), 7u);
}

TEST_F(ProcessHandleTest, ChildEndedBySomeoneElsesSignalReports128PlusTheSignal)
{
    // A raw kill records no termination code, so the result is 128 plus the signal: 143 for
    // SIGTERM and 137 for SIGKILL.
    for (int signalNumber : {SIGTERM, SIGKILL}) {
        CreatedProcess child = launchSleeper();
        ASSERT_EQ(::kill(static_cast<pid_t>(child.processId), signalNumber), 0);
        EXPECT_EQ(qvtest::exitCodeAfterEnd(child.process), 128u + static_cast<std::uint32_t>(signalNumber));
    }
}

TEST_F(ProcessHandleTest, OpeningOurChildReachesTheSameProcessObject)
{
    CreatedProcess child = launchSleeper();
    ProcessHandle opened;
    // The opened handle reaches the same process: ending it through one handle shows code 42
    // through both.
    ASSERT_EQ(openProcess(child.processId, opened), kErrorSuccess);
    EXPECT_EQ(opened.processId(), child.processId);
    EXPECT_EQ(opened.terminate(42), kErrorSuccess);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(child.process), 42u);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(opened), 42u);
}

TEST_F(ProcessHandleTest, EndedChildKeepsItsIdUntilTheLastHandleGoes)
{
    CreatedProcess child = qvtest::launchOrFail("/bin/true");
    const std::uint32_t processId = child.processId;
    // Copying the handle gives a second holder of the same ended child.
    ProcessHandle copy = child.process;
    EXPECT_EQ(qvtest::exitCodeAfterEnd(child.process), 0u);

    // Dropping one holder must not free the id while the copy still holds it.
    child.process = ProcessHandle();
    EXPECT_TRUE(qvtest::processIdInUse(processId));
    EXPECT_EQ(qvtest::exitCodeAfterEnd(copy), 0u);

    // After the last holder goes the id is free, and openProcess refuses it.
    copy = ProcessHandle();
    EXPECT_FALSE(qvtest::processIdInUse(processId));
    ProcessHandle reopened;
    EXPECT_EQ(openProcess(processId, reopened), kErrorInvalidParameter);
}

TEST_F(ProcessHandleTest, ChildStillRunningWhenItsHandlesGoIsReapedWhenItEnds)
{
    CreatedProcess child = launchSleeper();
    const std::uint32_t processId = child.processId;
    // Dropping every handle leaves the running child alive. Once it is killed, its id is expected
    // to be freed without any handle waiting on it.
    child = CreatedProcess();
    EXPECT_TRUE(qvtest::processIdInUse(processId));  // a Windows process outlives its handles
    ASSERT_EQ(::kill(static_cast<pid_t>(processId), SIGKILL), 0);
    EXPECT_FALSE(qvtest::processIdInUse(processId, true));
}

TEST_F(ProcessHandleTest, OpenProcessRefusesIdsThatNameNoProcess)
{
    ProcessHandle process;
    // The id 0, an id above any real one, and the all-ones id are each refused, and the handle
    // stays invalid.
    EXPECT_EQ(openProcess(0, process), kErrorInvalidParameter);
    EXPECT_EQ(openProcess(0x7FFFFFFF, process), kErrorInvalidParameter);
    EXPECT_EQ(openProcess(0xFFFFFFFF, process), kErrorInvalidParameter);
    EXPECT_FALSE(process.valid());
}

TEST_F(ProcessHandleTest, ProcessThatIsNotOurChild)
{
    // A grandchild: its parent ends at once, so it is not ours to reap.
    int pipeEnds[2];
    // The pipe carries the grandchild's id from the middle process back to the test.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        // The grandchild closes both pipe ends before exec, so sleep holds none of them.
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("300"), nullptr};
            ::execv("/bin/sleep", argv);
            ::_exit(127);
        }
        // The middle process reports the id and exits at once, so the grandchild is no longer a
        // child of anything in this test.
        [[maybe_unused]] ssize_t written = ::write(pipeEnds[1], &grandchild, sizeof grandchild);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    pid_t grandchild = 0;
    ASSERT_EQ(::read(pipeEnds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(pipeEnds[0]);
    // Reaping the middle process means the test has waited out its exit before the grandchild is
    // opened.
    ASSERT_EQ(::waitpid(middle, nullptr, 0), middle);

    ProcessHandle process;
    ASSERT_EQ(openProcess(static_cast<std::uint32_t>(grandchild), process), kErrorSuccess);
    std::uint32_t exitCode = 0;
    EXPECT_EQ(process.getExitCode(exitCode), kErrorSuccess);
    // Even for a process that is not ours, a running one reads as kStillActive and a zero wait
    // times out.
    EXPECT_EQ(exitCode, kStillActive);
    EXPECT_EQ(process.wait(0).waitCode, kWaitTimeout);

    // Terminating a process that is not our child still succeeds.
    EXPECT_EQ(process.terminate(9), kErrorSuccess);
    EXPECT_EQ(qvtest::exitCodeAfterEnd(process), 9u);  // the code we asked for: its real end is not ours to read
}

TEST_F(ProcessHandleTest, EndOfAProcessNotOursIsUnknownUnlessWeEndedIt)
{
    // A grandchild that ends by itself once the test has opened it.
    int report[2];
    // report carries the grandchild's id; the grandchild blocks reading hold until every write end
    // is closed.
    int hold[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(hold), 0);
    pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::close(hold[1]);
            char go = 0;
            [[maybe_unused]] ssize_t received = ::read(hold[0], &go, 1);
            ::_exit(3);
        }
        [[maybe_unused]] ssize_t written = ::write(report[1], &grandchild, sizeof grandchild);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    pid_t grandchild = 0;
    ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(report[0]);
    ASSERT_EQ(::waitpid(middle, nullptr, 0), middle);

    ProcessHandle process;
    ASSERT_EQ(openProcess(static_cast<std::uint32_t>(grandchild), process), kErrorSuccess);
    ::close(hold[1]);  // the grandchild's read ends, and so does it
    // The wait sees the end, but the grandchild's own exit code of 3 cannot be read, and
    // getExitCode answers kErrorNotSupported.
    EXPECT_EQ(process.wait(kInfinite).waitCode, kWaitObject0);
    std::uint32_t exitCode = 0;
    EXPECT_EQ(process.getExitCode(exitCode), kErrorNotSupported);
}

TEST_F(ProcessHandleTest, WaitDescriptorBecomesReadableAtTheEnd)
{
    CreatedProcess child = launchSleeper();
    // A zero-timeout poll finds the descriptor not yet readable while the child runs; after
    // terminate, an infinite poll returns one ready entry.
    pollfd entry{child.process.waitDescriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 0), 0);
    ASSERT_EQ(child.process.terminate(1), kErrorSuccess);
    EXPECT_EQ(::poll(&entry, 1, -1), 1);
}

TEST_F(ProcessHandleTest, NullHandleAnswersInvalidHandle)
{
    // A default handle has id 0 and descriptor -1. Every call answers kErrorInvalidHandle, and
    // wait also gives kWaitFailed.
    ProcessHandle process;
    std::uint32_t exitCode = 0;
    EXPECT_EQ(process.processId(), 0u);
    EXPECT_EQ(process.getExitCode(exitCode), kErrorInvalidHandle);
    EXPECT_EQ(process.terminate(1), kErrorInvalidHandle);
    ProcessWaitResult waited = process.wait(0);
    EXPECT_EQ(waited.waitCode, kWaitFailed);
    EXPECT_EQ(waited.error, kErrorInvalidHandle);
    EXPECT_EQ(process.waitDescriptor(), -1);
}

}  // namespace
}  // namespace platform::process
