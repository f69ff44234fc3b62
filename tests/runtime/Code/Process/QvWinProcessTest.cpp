/*
 * Tests the process objects the manager hands out: suspended starts and resume, exit codes while
 * running and after ending, and wait objects inside QvSync::waitForMany. It also covers the
 * lifetime link back to the manager and the current-process object. The launch helper calls the
 * manager's launch with no environment and no working folder and returns the object. Children are
 * /bin tools or the probe program, whose report file shows whether it has run.
 */
#include "runtime/Code/Process/QvWinProcess.h"

#include <gtest/gtest.h>

#include "runtime/Code/Process/QvCurrentProcess.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvSync.h"
#include "tests/runtime/Code/Process/ProcessManagerFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace {

class QvWinProcessTest : public qvtest::ProcessManagerFixture
{
protected:
    // A failed launch is recorded as a non-fatal failure and whatever was set is returned, so
    // callers check for null themselves.
    std::shared_ptr<QvProcess> launch(const QvString& program, const TextList& arguments, bool suspended)
    {
        std::shared_ptr<QvProcess> process;
        EXPECT_EQ(_manager->launch(&process, program, arguments, nullptr, nullptr, suspended).getCode(),
                  QvError::eNoError);
        return process;
    }
};

TEST_F(QvWinProcessTest, ResumeLetsASuspendedChildRunOnceOnly)
{
    // The helper passes no environment, so the probe variable is set in this process for the child
    // to inherit.
    qvtest::ScopedEnvironmentVariable probe(qvtest::kChildProbeVariable, _probePrefix.string());
    std::shared_ptr<QvProcess> process = launch(text(qvtest::childProbeProgram()), {}, true);
    ASSERT_NE(process, nullptr);
    // Suspended, the probe has not run: it cannot have written its report.
    EXPECT_EQ(process->wait(0).getCode(), QvError::eTimeout);
    qvtest::ChildProbeReport report;
    // readChildProbeReport answers false while the probe has written nothing.
    EXPECT_FALSE(qvtest::readChildProbeReport(_probePrefix, report));

    EXPECT_EQ(process->resume().getCode(), QvError::eNoError);
    EXPECT_EQ(exitCodeAfterEnd(*process), 0u);
    EXPECT_TRUE(qvtest::readChildProbeReport(_probePrefix, report));
    // A second resume is refused once the child has been resumed and has ended.
    EXPECT_EQ(process->resume().getCode(), QvError::eBadStatus);
}

TEST_F(QvWinProcessTest, ResumeOfAProcessNotCreatedSuspendedIsBadStatus)
{
    std::shared_ptr<QvProcess> process = launch(u"/bin/true", {}, false);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->resume().getCode(), QvError::eBadStatus);
    EXPECT_EQ(exitCodeAfterEnd(*process), 0u);
}

TEST_F(QvWinProcessTest, ExitCodeOfARunningChildIsStillRunningThenTheTerminationCode)
{
    std::shared_ptr<QvProcess> process = launch(u"/bin/sleep", texts({"60"}), false);
    ASSERT_NE(process, nullptr);
    uint32 exitCode = 1234;
    // eStillRunning leaves the output untouched, so the seed 1234 survives.
    EXPECT_EQ(process->getExitCode(exitCode).getCode(), QvProcessError::eStillRunning);
    EXPECT_EQ(exitCode, 1234u);
    EXPECT_EQ(process->wait(0).getCode(), QvError::eTimeout);

    EXPECT_EQ(process->terminate(7).getCode(), QvError::eNoError);
    EXPECT_EQ(process->getExitCode(exitCode).getCode(), QvError::eNoError);
    EXPECT_EQ(exitCode, 7u);
    EXPECT_EQ(process->wait(0).getCode(), QvError::eNoError);
}

TEST_F(QvWinProcessTest, TerminateWithoutCodeReportsMinusOne)
{
    std::shared_ptr<QvProcess> process = launch(u"/bin/sleep", texts({"60"}), false);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->terminate().getCode(), QvError::eNoError);
    // terminate() without a code yields 0xFFFFFFFF, which is -1 held in an unsigned 32-bit value.
    EXPECT_EQ(exitCodeAfterEnd(*process), 0xFFFFFFFFu);
}

TEST_F(QvWinProcessTest, ExitStatusOfTheChildIsItsExitCode)
{
    std::shared_ptr<QvProcess> process = launch(u"/bin/sh", texts({"-c", "exit 42"}), false);
    ASSERT_NE(process, nullptr);
    // The shell's exit status 42 comes back unchanged as the exit code.
    EXPECT_EQ(exitCodeAfterEnd(*process), 42u);
}

TEST_F(QvWinProcessTest, WaitObjectSignalsInAWaitOnSeveralObjectsOnceTheProcessEnds)
{
    std::shared_ptr<QvProcess> process = launch(u"/bin/sleep", texts({"60"}), false);
    ASSERT_NE(process, nullptr);
    std::shared_ptr<QvSync> processEnded;
    ASSERT_EQ(process->getWaitObject(processEnded).getCode(), QvError::eNoError);
    // The test never sets this event, so only the process entry can end the waits below.
    QvEvent never(nullptr, 1);
    QvSync* const objects[] = {&never, processEnded.get()};
    uint32 index = 99;
    // With a zero timeout the call returns at once with eTimeout while the sleeper runs.
    EXPECT_EQ(QvSync::waitForMany(objects, 2, 0, false, false, &index).getCode(), QvError::eTimeout);

    // Ended from another handle, the wait must wake up by itself.
    EXPECT_EQ(_manager->terminateProcess(process->getProcessId(), 5).getCode(), QvError::eNoError);
    EXPECT_EQ(QvSync::waitForMany(objects, 2, QvSync::kInfinite, false, false, &index).getCode(), QvError::eNoError);
    // The index points at the process entry, which is second in the array.
    EXPECT_EQ(index, 1u);
    // A process stays signalled.
    EXPECT_EQ(QvSync::waitForMany(objects, 2, 0, false, false, &index).getCode(), QvError::eNoError);
}

TEST_F(QvWinProcessTest, ProcessObjectKeepsTheManagerAlive)
{
    std::shared_ptr<QvProcess> process = launch(u"/bin/true", {}, false);
    ASSERT_NE(process, nullptr);
    // Only a weak_ptr is kept, so from here on the process object is what keeps the manager alive.
    const std::weak_ptr<QvWinNtProcessManager> manager = _manager;
    _manager.reset();
    EXPECT_FALSE(manager.expired());
    uint32 sessionId = 0;
    EXPECT_EQ(process->getSessionId(sessionId).getCode(), QvError::eNoError);
    EXPECT_EQ(exitCodeAfterEnd(*process), 0u);
    process.reset();
    // Dropping the process releases the last owner of the manager.
    EXPECT_TRUE(manager.expired());
}

TEST_F(QvWinProcessTest, CreationStatusRefusesAnInvalidIdOrHandle)
{
    // Built directly with a default ProcessHandle, so no process stands behind it and
    // getCreationStatus reports a bad parameter.
    QvWinProcess noHandle(_manager, 1234, platform::process::ProcessHandle(), nullptr, false);
    EXPECT_EQ(noHandle.getCreationStatus().getCode(), QvError::eBadParameter);
}

TEST_F(QvWinProcessTest, CurrentProcessAnswersWhatOnlyAnotherProcessCouldDo)
{
    std::shared_ptr<QvProcess> current;
    ASSERT_EQ(_manager->getCurrentProcess(current).getCode(), QvError::eNoError);
    EXPECT_EQ(current->getProcessId(), _manager->getCurrentProcessId());
    std::shared_ptr<QvProcess> again;
    ASSERT_EQ(_manager->getCurrentProcess(again).getCode(), QvError::eNoError);
    EXPECT_EQ(again, current) << "cached while someone holds it";

    uint32 exitCode = 0;
    std::shared_ptr<QvSync> waitObject;
    // Waiting on the current process, resuming it, reading its exit code, getting its wait object
    // and terminating it with no code each answer eCurrentProcess.
    EXPECT_EQ(current->wait(0).getCode(), QvProcessError::eCurrentProcess);
    EXPECT_EQ(current->resume().getCode(), QvProcessError::eCurrentProcess);
    EXPECT_EQ(current->getExitCode(exitCode).getCode(), QvProcessError::eCurrentProcess);
    EXPECT_EQ(current->getWaitObject(waitObject).getCode(), QvProcessError::eCurrentProcess);
    EXPECT_EQ(current->terminate().getCode(), QvProcessError::eCurrentProcess);
    // With an explicit code, terminate answers eNotImplemented instead.
    EXPECT_EQ(current->terminate(1).getCode(), QvError::eNotImplemented);
    EXPECT_EQ(current->isInCurrentSession().getCode(), QvStatus::eYes);
    uint32 threads = 0;
    EXPECT_EQ(current->getThreadCount(threads).getCode(), QvError::eNoError);
    // The test process may run more threads than one, so only a lower bound is checked.
    EXPECT_GE(threads, 1u);
}

} // namespace
