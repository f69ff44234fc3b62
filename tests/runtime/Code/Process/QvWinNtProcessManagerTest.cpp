/*
 * Tests the NT-style process manager while the process token is replaced through
 * setProcessTokenForTesting. runAs installs a token for a given uid, and the manager's LocalSystem
 * and administrator answers follow it. The launch tests check which combinations of flags run a
 * child and which answer eNotImplemented. LogCapture counts the warning logged when a non-system
 * account targets another session. Each launched child is kept in _process, and most are checked
 * through the fixture's exitCodeAfterEnd.
 */
#include "runtime/Code/Process/QvWinNtProcessManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/security/Token.h"
#include "platform/security/TokenAccess.h"
#include "tests/runtime/Code/Process/ProcessManagerFixture.h"
#include "runtime/Code/Process/QvProcessLaunchParams.h"
#include "tests/support/LogCapture.h"

namespace {

namespace security = platform::security;

class QvWinNtProcessManagerTest : public qvtest::ProcessManagerFixture
{
protected:
    // Uses the uid as both user and group with no extra groups. The tests expect uid 0 to count as
    // LocalSystem and admin, and uid 1000 as neither.
    static void runAs(uint32 uid) { security::setProcessTokenForTesting(security::tokenContentsFor(uid, uid, {})); }

    // Uses EXPECT_EQ because ASSERT_* cannot be used in a function that returns a value; on
    // failure the session stays 0.
    uint32 currentSession()
    {
        uint32 sessionId = 0;
        EXPECT_EQ(_manager->getSessionIdOfProcess(_manager->getCurrentProcessId(), sessionId).getCode(),
                  QvError::eNoError);
        return sessionId;
    }

    // Counts only level-2 records with exactly the cross-session warning text. Each match adds the
    // bool as 1, so other log output does not change the count.
    static int warnings(const qvtest::LogCapture& log)
    {
        int found = 0;
        for (const auto& record : log.records()) {
            found += record.level == 2 &&
                     record.message == u"trying to launch process in another session from a non-system account.";
        }
        return found;
    }

    // Receives the child of each launch; the refusal tests check that it stays null.
    std::shared_ptr<QvProcess> _process;
};

TEST_F(QvWinNtProcessManagerTest, LocalSystemAndAdministratorFollowTheProcessToken)
{
    runAs(0);
    EXPECT_EQ(_manager->isCurrentProcessLocalSystem().getCode(), QvStatus::eYes);
    EXPECT_EQ(_manager->isCurrentProcessAdmin().getCode(), QvStatus::eYes);
    runAs(1000);
    EXPECT_EQ(_manager->isCurrentProcessLocalSystem().getCode(), QvStatus::eNo);
    EXPECT_EQ(_manager->isCurrentProcessAdmin().getCode(), QvStatus::eNo);

    std::shared_ptr<QvProcess> current;
    ASSERT_EQ(_manager->getCurrentProcess(current).getCode(), QvError::eNoError);
    EXPECT_EQ(current->isLocalSystem().getCode(), QvStatus::eNo);
    EXPECT_EQ(current->isAdmin().getCode(), QvStatus::eNo);
    // A default ProcessHandle refers to no process, so the check must fail instead of answering
    // yes or no.
    EXPECT_TRUE(_manager->isLocalSystemProcess(platform::process::ProcessHandle()).failed());
}

TEST_F(QvWinNtProcessManagerTest, EveryProcessIsInTheCurrentSession)
{
    ASSERT_EQ(_manager->launch(&_process, u"/bin/sleep", texts({"60"}), nullptr, nullptr, false).getCode(),
              QvError::eNoError);
    EXPECT_EQ(_manager->isInCurrentSession(_process->getProcessId()).getCode(), QvStatus::eYes);
    EXPECT_EQ(_process->isInCurrentSession().getCode(), QvStatus::eYes);
    // Seeded with a sentinel so that an output left unset would show up in the comparison below.
    uint32 sessionId = 0xFFFF;
    EXPECT_EQ(_process->getSessionId(sessionId).getCode(), QvError::eNoError);
    EXPECT_EQ(sessionId, currentSession());
    // Ends the sleeper so it does not outlive the test.
    EXPECT_EQ(_process->terminate().getCode(), QvError::eNoError);
}

TEST_F(QvWinNtProcessManagerTest, LaunchForLoggedOnUserRunsAsTheCurrentUserOutsideLocalSystem)
{
    // As a plain user the call runs the program as the current user, and the child exits with 0.
    runAs(1000);
    ASSERT_EQ(
        _manager->launchForLoggedOnUser(&_process, u"/bin/true", {}, nullptr, nullptr, false, true).getCode(),
        QvError::eNoError);
    EXPECT_EQ(exitCodeAfterEnd(*_process), 0u);
}

TEST_F(QvWinNtProcessManagerTest, LaunchForLoggedOnUserAsLocalSystemIsNotImplemented)
{
    runAs(0);
    EXPECT_EQ(
        _manager->launchForLoggedOnUser(&_process, u"/bin/true", {}, nullptr, nullptr, false, true).getCode(),
        QvError::eNotImplemented);
    // A refused launch must leave the out-parameter empty.
    EXPECT_EQ(_process, nullptr);
}

TEST_F(QvWinNtProcessManagerTest, LaunchInTheCurrentSessionWithoutAsUserRunsAsTheCurrentUser)
{
    qvtest::LogCapture log;
    // The current session with asUser false is the one launchInSession combination here that runs
    // a child, and it logs no warning.
    ASSERT_EQ(_manager->launchInSession(&_process, currentSession(), false, u"/bin/true", {}, nullptr, nullptr, false)
                  .getCode(),
              QvError::eNoError);
    EXPECT_EQ(exitCodeAfterEnd(*_process), 0u);
    EXPECT_EQ(warnings(log), 0);
}

TEST_F(QvWinNtProcessManagerTest, LaunchAsSessionUserOrInAnotherSessionIsNotImplemented)
{
    runAs(1000);
    // Asking for the session user is refused even in the current session.
    EXPECT_EQ(_manager->launchInSession(&_process, currentSession(), true, u"/bin/true", {}, nullptr, nullptr, false)
                  .getCode(),
              QvError::eNotImplemented);
    for (bool asUser : {false, true}) {
        SCOPED_TRACE(asUser);
        qvtest::LogCapture log;
        // A different session is refused for both asUser values, and each attempt from the
        // non-system account logs exactly one warning.
        EXPECT_EQ(_manager
                      ->launchInSession(&_process, currentSession() + 1, asUser, u"/bin/true", {}, nullptr, nullptr,
                                        false)
                      .getCode(),
                  QvError::eNotImplemented);
        EXPECT_EQ(warnings(log), 1);
    }
    runAs(0);
    qvtest::LogCapture log;
    // Under uid 0 the same request is still refused, but without the warning.
    EXPECT_EQ(_manager->launchInSession(&_process, currentSession() + 1, false, u"/bin/true", {}, nullptr, nullptr,
                                        false)
                  .getCode(),
              QvError::eNotImplemented);
    EXPECT_EQ(warnings(log), 0) << "LocalSystem may try another session";
    EXPECT_EQ(_process, nullptr);
}

TEST_F(QvWinNtProcessManagerTest, LaunchWithParamsChoosesTheCreatorFromItsMembers)
{
    runAs(0);
    QvProcessLaunchParams params;
    params.process = &_process;
    params.program = QvString(u"/bin/true");
    // With neither asLoggedOnUser nor inSession set, the plain launch path runs the program.
    EXPECT_EQ(_manager->launchWithParams(params).getCode(), QvError::eNoError) << "plain without the flags";
    EXPECT_EQ(exitCodeAfterEnd(*_process), 0u);
    _process.reset();
    // Under uid 0, asLoggedOnUser leads to the same refusal that launchForLoggedOnUser gives for
    // LocalSystem.
    params.asLoggedOnUser = true;
    EXPECT_EQ(_manager->launchWithParams(params).getCode(), QvError::eNotImplemented);
    params.inSession = true;
    params.asLoggedOnUser = false;
    params.sessionId = currentSession();
    // inSession with the current session and no asLoggedOnUser runs the child, as launchInSession
    // does.
    EXPECT_EQ(_manager->launchWithParams(params).getCode(), QvError::eNoError);
    EXPECT_EQ(exitCodeAfterEnd(*_process), 0u);
}

TEST_F(QvWinNtProcessManagerTest, ManagerNotHeldBySharedPointerRefusesToMakeProcessObjects)
{
    // Built on the stack, so no shared_ptr owns it; both calls that would make process objects
    // fail their precondition.
    QvWinNtProcessManager standalone;
    std::shared_ptr<QvProcess> process;
    EXPECT_EQ(standalone.launch(&process, u"/bin/true", {}, nullptr, nullptr, false).getCode(),
              QvError::ePreconditionFailed);
    EXPECT_EQ(standalone.getCurrentProcess(process).getCode(), QvError::ePreconditionFailed);
}

} // namespace
