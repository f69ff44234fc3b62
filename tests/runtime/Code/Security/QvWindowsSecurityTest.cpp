/*
 * Tests the security helpers and QvImpersonator against a faked process identity. runAs swaps in a
 * token for a chosen uid, and uid 0 is treated as local system. Hooks for the console session and
 * for sleeping let each test count how often the session was asked for and how long it waited.
 * TearDown reverts impersonation and removes every hook so nothing leaks into the next test. The
 * cases cover impersonator start and its destructor warning, console-session retries,
 * Administrators status from group attributes, local-system detection, a process's session,
 * enabling and restoring privileges, and the user tokens and processes of a session.
 */
#include "runtime/Code/Security/QvWindowsSecurity.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/process/ProcessEntry.h"
#include "platform/security/SecurityCodes.h"
#include "platform/security/Sessions.h"
#include "platform/security/Sid.h"
#include "platform/security/Token.h"
#include "platform/security/TokenAccess.h"
#include "runtime/Code/Security/QvImpersonator.h"
#include "tests/support/ContractTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"

namespace {

namespace security = platform::security;

// Runs each test as a chosen identity, whoever runs the tests, with the
// console session and the sleeps between its tries in the test's hands.
class QvWindowsSecurityTest : public testing::Test
{
protected:
    void TearDown() override
    {
        security::revertToSelf();
        security::setProcessTokenForTesting(std::nullopt);
        security::setConsoleSessionSourceForTesting(nullptr);
        QvWindowsSecurity::setSleepForTesting(nullptr);
    }

    // The token uses the same number for user and group and has no extra groups.
    static void runAs(uint32 uid) { security::setProcessTokenForTesting(security::tokenContentsFor(uid, uid, {})); }

    void recordSleeps()
    {
        QvWindowsSecurity::setSleepForTesting([this](uint32 ms) { _sleeps.push_back(ms); });
    }

    // No console session for the first `none` questions, then session 7.
    void consoleAppearsAfter(int none)
    {
        security::setConsoleSessionSourceForTesting([this, none] {
            // The counter goes up on every question, so the test can read how many were asked.
            // With none = 2, the first two get no session and the third gets 7.
            return ++_consoleQuestions > none ? 7u : security::kNoConsoleSession;
        });
    }

    int count(const qvtest::LogCapture& log, const std::u16string& text, int level)
    {
        int found = 0;
        for (const auto& record : log.records()) {
            found += record.level == level && record.message.find(text) != std::u16string::npos;
        }
        return found;
    }

    std::vector<uint32> _sleeps;
    int _consoleQuestions = 0;
};

// Builds a primary token holding the user's own enabled group and, when member is true,
// Administrators with the given attributes. restricted is set separately from the group
// attributes.
QvWindowsSecurity::Token tokenWithAdministrators(uint32 attributes, bool restricted, bool member = true)
{
    security::TokenContents contents = security::tokenContentsFor(1000, 1000, {});
    contents.groups.clear();
    contents.groups.push_back({security::groupSid(1000), security::kGroupEnabled});
    if (member) contents.groups.push_back({security::administratorsSid(), attributes});
    contents.restricted = restricted;
    return std::make_shared<security::Token>(contents, security::TokenType::ePrimary);
}

TEST_F(QvWindowsSecurityTest, ImpersonatorOutsideLocalSystemIsRefusedQuietly)
{
    runAs(1000);
    qvtest::LogCapture log;
    {
        QvImpersonator impersonator(QvWindowsSecurity::kSourceThisSession);
        // A non-system identity is refused with eNoAccess. start() was still invoked, so the
        // destructor logs no warning.
        EXPECT_EQ(impersonator.start().getCode(), QvError::eNoAccess);
    }
    EXPECT_EQ(count(log, u"The start method was never invoked", 2), 0);
}

TEST_F(QvWindowsSecurityTest, ImpersonatorNeverStartedWarns)
{
    qvtest::LogCapture log;
    {
        QvImpersonator impersonator(QvWindowsSecurity::kSourceThisSession);
    }
    // Constructed and destroyed without start(): exactly one level-2 warning.
    EXPECT_EQ(count(log,
                    u"QvImpersonator::~QvImpersonator() - The start method was never invoked for this QvImpersonator "
                    u"object.",
                    2),
              1);
}

TEST_F(QvWindowsSecurityTest, LocalSystemFindsNoUserTokenToImpersonate)
{
    runAs(0);
    recordSleeps();
    for (int32 source : {QvWindowsSecurity::kSourceThisSession, QvWindowsSecurity::kSourceConsoleSession,
                         QvWindowsSecurity::kSourceThisSessionThenConsole}) {
        SCOPED_TRACE(source);
        QvImpersonator impersonator(source);
        const QvResult started = impersonator.start();
        EXPECT_EQ(started.getCode(), QvError::eNotFound);
        // An rfind at position 0 that returns 0 means the message begins with this text.
        EXPECT_EQ(qvtest::message(started).rfind("Unable to aquire user token for impersonation", 0), 0u)
            << qvtest::message(started);
        security::OpenedToken impersonated = security::openThreadToken();
        // A failed start leaves no impersonation token on the thread.
        EXPECT_EQ(impersonated.error, security::kErrorNoToken);
    }
    EXPECT_TRUE(_sleeps.empty());   // this process's session answers at once
}

TEST_F(QvWindowsSecurityTest, ConsoleSourceWithoutConsoleSessionFails)
{
    runAs(0);
    recordSleeps();
    consoleAppearsAfter(1000);
    QvImpersonator impersonator(QvWindowsSecurity::kSourceConsoleSession);
    // The console never appears, so start fails with eSomeError after five questions.
    EXPECT_EQ(impersonator.start().getCode(), QvError::eSomeError);
    EXPECT_EQ(_consoleQuestions, 5);
}

TEST_F(QvWindowsSecurityTest, ConsoleSessionIsAskedForUpToTheNumberOfTries)
{
    recordSleeps();
    consoleAppearsAfter(1000);
    uint32 session = 99;
    // With 5 tries and no session, there are five questions and a 500 ms sleep after each, the
    // last one included. On failure the output keeps its old value.
    EXPECT_FALSE(QvWindowsSecurity::getActiveConsoleSessionId(&session, 5));
    EXPECT_EQ(_consoleQuestions, 5);
    EXPECT_EQ(_sleeps, (std::vector<uint32>{500, 500, 500, 500, 500}));
    EXPECT_EQ(session, 99u);

    _sleeps.clear();
    _consoleQuestions = 0;
    consoleAppearsAfter(2);
    EXPECT_TRUE(QvWindowsSecurity::getActiveConsoleSessionId(&session, 5));
    EXPECT_EQ(session, 7u);
    // The session appears on the third question, so only the two failed tries slept.
    EXPECT_EQ(_sleeps.size(), 2u);

    // ContractTrap turns a broken precondition into an exception; a null output pointer breaks
    // one.
    qvtest::ContractTrap trap;
    EXPECT_THROW(QvWindowsSecurity::getActiveConsoleSessionId(nullptr, 1), qvtest::ContractViolation);
}

TEST_F(QvWindowsSecurityTest, AdministratorsMembership)
{
    struct Case
    {
        const char* what;
        QvWindowsSecurity::Token token;
        int32 expected;
    };
    // Deny-only, disabled and restricted each give their own error code. A restricted token is
    // reported as restricted even though its group is enabled. No Administrators entry gives eNo,
    // and a null token gives eBadParameter.
    const Case cases[] = {
        {"enabled", tokenWithAdministrators(security::kGroupEnabled, false), QvStatus::eYes},
        {"filtered (deny only)", tokenWithAdministrators(security::kGroupUseForDenyOnly, false),
         QvWindowsSecurityError::eDenyOnly},
        {"disabled", tokenWithAdministrators(0, false), QvWindowsSecurityError::eDisabled},
        {"enabled in a restricted token", tokenWithAdministrators(security::kGroupEnabled, true),
         QvWindowsSecurityError::eRestricted},
        {"not a member", tokenWithAdministrators(0, false, false), QvStatus::eNo},
        {"no token", nullptr, QvError::eBadParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QvWindowsSecurity::getAdminStatus(c.token).getCode(), c.expected);
    }
    runAs(0);
    EXPECT_EQ(QvWindowsSecurity::getAdminStatus(security::openProcessToken().token).getCode(), QvStatus::eYes);
}

TEST_F(QvWindowsSecurityTest, LocalSystemIsUserZero)
{
    runAs(0);
    EXPECT_EQ(QvWindowsSecurity::isLocalSystemToken(security::openProcessToken().token).getCode(), QvStatus::eYes);
    uint32 shell = 0;
    // For uid 0 no shell process is found. For uid 1000 this process is reported as the shell.
    EXPECT_FALSE(QvWindowsSecurity::findShellProcess(&shell));
    runAs(1000);
    EXPECT_EQ(QvWindowsSecurity::isLocalSystemToken(security::openProcessToken().token).getCode(), QvStatus::eNo);
    EXPECT_TRUE(QvWindowsSecurity::findShellProcess(&shell));
    EXPECT_EQ(shell, platform::process::currentProcessId());
    // A null token fails rather than answering yes or no.
    EXPECT_TRUE(QvWindowsSecurity::isLocalSystemToken(nullptr).failed());

    security::Sid administrators;
    EXPECT_EQ(QvWindowsSecurity::createAdministratorsSid(&administrators).getCode(), QvError::eNoError);
    EXPECT_EQ(administrators, security::administratorsSid());
    EXPECT_EQ(QvWindowsSecurity::createAdministratorsSid(nullptr).getCode(), QvError::ePreconditionFailed);
}

TEST_F(QvWindowsSecurityTest, SessionOfAProcess)
{
    uint32 session = 0;
    EXPECT_EQ(QvWindowsSecurity::getSessionIdOfProcess(platform::process::currentProcessId(), &session).getCode(),
              QvError::eNoError);
    EXPECT_EQ(session, security::currentSessionId());
    const QvResult missing = QvWindowsSecurity::getSessionIdOfProcess(0x7FFFFFF0, &session);
    // An unknown pid gives eBadParameter, and the message names the underlying call.
    EXPECT_EQ(missing.getCode(), QvError::eBadParameter);
    EXPECT_NE(qvtest::message(missing).find("ProcessIdToSessionId"), std::string::npos);

    qvtest::ContractTrap trap;
    EXPECT_THROW(QvWindowsSecurity::getSessionIdOfProcess(0, nullptr), qvtest::ContractViolation);
}

TEST_F(QvWindowsSecurityTest, PrivilegesAreEnabledAndRestored)
{
    runAs(0);
    QvWindowsSecurity::Token token;
    bool isProcessToken = false;
    // With no impersonation active, the process token is returned and isProcessToken is set.
    ASSERT_EQ(QvWindowsSecurity::openThreadOrProcessToken(&token, &isProcessToken).getCode(), QvError::eNoError);
    EXPECT_TRUE(isProcessToken);
    EXPECT_EQ(QvWindowsSecurity::openThreadOrProcessToken(nullptr, &isProcessToken).getCode(),
              QvError::ePreconditionFailed);

    QvWindowsSecurity::PrivilegeState previous;
    // previous records the state before enabling, and restorePrivileges puts the privilege back to
    // disabled.
    ASSERT_EQ(QvWindowsSecurity::enablePrivilege(u"SeTcbPrivilege", token, &previous).getCode(), QvError::eNoError);
    EXPECT_TRUE(token->isPrivilegeEnabled(u"SeTcbPrivilege"));
    EXPECT_FALSE(previous.previouslyEnabled);
    ASSERT_EQ(QvWindowsSecurity::restorePrivileges(token, previous).getCode(), QvError::eNoError);
    EXPECT_FALSE(token->isPrivilegeEnabled(u"SeTcbPrivilege"));

    // An unknown privilege name fails at the name lookup, before any change.
    const QvResult unknown = QvWindowsSecurity::enablePrivilege(u"SeNoSuchPrivilege", token, &previous);
    EXPECT_NE(qvtest::message(unknown).find("LookupPrivilegeValueW"), std::string::npos);

    runAs(1000);
    ASSERT_EQ(QvWindowsSecurity::openThreadOrProcessToken(&token, &isProcessToken).getCode(), QvError::eNoError);
    // uid 1000 does not hold the privilege, so the adjustment fails and code 1300 appears in the
    // message.
    const QvResult notHeld = QvWindowsSecurity::enablePrivilege(u"SeTcbPrivilege", token, &previous);
    EXPECT_TRUE(notHeld.failed());
    EXPECT_NE(qvtest::message(notHeld).find("AdjustTokenPrivileges"), std::string::npos);
    EXPECT_NE(qvtest::message(notHeld).find("[1300]"), std::string::npos);
}

TEST_F(QvWindowsSecurityTest, SessionUserTokenIsNotAvailable)
{
    QvWindowsSecurity::Token token;
    runAs(0);
    // As uid 0 the query fails at WTSQueryUserToken. The privilege enabled for it stays on the
    // process token, and the output token stays empty.
    const QvResult asSystem = QvWindowsSecurity::queryUserTokenForSession(security::currentSessionId(), &token);
    EXPECT_NE(qvtest::message(asSystem).find("WTSQueryUserToken"), std::string::npos);
    // The process token keeps the privilege it needed.
    EXPECT_TRUE(security::openProcessToken().token->isPrivilegeEnabled(u"SeTcbPrivilege"));
    EXPECT_FALSE(token);

    runAs(1000);
    const QvResult asUser = QvWindowsSecurity::queryUserTokenForSession(security::currentSessionId(), &token);
    // As uid 1000 it fails earlier, at enabling the privilege.
    EXPECT_NE(qvtest::message(asUser).find("AdjustTokenPrivileges"), std::string::npos);
}

TEST_F(QvWindowsSecurityTest, LoggedOnUserTokenOfThisSession)
{
    QvWindowsSecurity::Token token;
    runAs(1000);
    // For uid 1000 the result is an impersonation token of that same user. For uid 0 the call
    // fails with eSomeError at level 3 and leaves the token empty.
    ASSERT_EQ(QvWindowsSecurity::getLoggedOnUserToken_ThisWTSSession(false, true, &token).getCode(),
              QvError::eNoError);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->user(), security::userSid(1000));
    EXPECT_EQ(token->type(), security::TokenType::eImpersonation);

    runAs(0);
    token.reset();
    const QvResult none = QvWindowsSecurity::getLoggedOnUserToken_ThisWTSSession(true, false, &token);
    EXPECT_EQ(none.getCode(), QvError::eSomeError);
    EXPECT_EQ(none.getLevel(), 3);
    EXPECT_FALSE(token);
}

TEST_F(QvWindowsSecurityTest, LoggedOnUserProcess)
{
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Uses the real "nobody" account's uid, which must exist for the test to run.
    runAs(nobody->pw_uid);
    qvtest::LogCapture log;
    EXPECT_TRUE(QvWindowsSecurity::isLoggedOnUserProcess(platform::process::currentProcessId(), 0x0008));
    EXPECT_EQ(count(log, u"\t\t account name = nobody, domain name = ", 4), 1);
    EXPECT_EQ(count(log, u"Logged on user process found: process id = ", 4), 1);

    EXPECT_FALSE(QvWindowsSecurity::isLoggedOnUserProcess(0x7FFFFFF0, 0x0008));
    // An unknown pid logs the OpenProcess failure at level 0, with the pid in decimal (0x7FFFFFF0
    // = 2147483632) and code 87.
    EXPECT_EQ(count(log, u"::OpenProcess(2147483632) failed, last error = 87", 0), 1);

    runAs(0);
    // The same process does not count as a logged-on user process when running as uid 0.
    EXPECT_FALSE(QvWindowsSecurity::isLoggedOnUserProcess(platform::process::currentProcessId(), 0x0008));
}

} // namespace
