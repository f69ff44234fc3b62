/*
 * Tests opening process and thread tokens while setProcessTokenForTesting overrides the process
 * identity with token contents built for a chosen uid. TearDown clears that override after every
 * test. WaitingChild forks a real process that stays alive, so a second process's token can be
 * opened by pid. Thread tokens exist only after impersonateLoggedOnUser on the same thread and are
 * dropped by revertToSelf.
 */
#include "platform/security/SecurityCodes.h"
#include "platform/security/TokenAccess.h"
#include "platform/thread/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::security {
namespace {

// Runs each test as a chosen identity, whoever runs the tests.
class TokenAccessTest : public testing::Test
{
protected:
    // Clearing the override after each test keeps one test's identity from carrying into the next.
    void TearDown() override { setProcessTokenForTesting(std::nullopt); }

    // The uid serves as both user and primary group, with no supplementary groups.
    static void runAs(uint32_t uid) { setProcessTokenForTesting(tokenContentsFor(uid, uid, {})); }
};

// A child process that waits until the returned descriptor is closed.
struct WaitingChild
{
    pid_t id = -1;
    int release = -1;

    // The child blocks reading the pipe until every write end is closed, so it lives as long as
    // this object holds release. If pipe fails, id stays -1 and the test's ASSERT_GT stops it.
    WaitingChild()
    {
        int channel[2];
        if (pipe(channel) != 0) return;
        id = fork();
        if (id == 0) {
            // The child must close its own write end; otherwise its read would never see end of
            // file and it would never exit.
            close(channel[1]);
            char byte;
            while (read(channel[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(channel[0]);
        release = channel[1];
    }

    // Closing release ends the child's read loop, and waitpid then reaps it before the test
    // returns.
    ~WaitingChild()
    {
        close(release);
        if (id > 0) waitpid(id, nullptr, 0);
    }
};

TEST_F(TokenAccessTest, ProcessTokenFollowsTheEffectiveUser)
{
    OpenedToken real = openProcessToken();
    ASSERT_EQ(real.error, kErrorSuccess);
    EXPECT_EQ(real.token->user(), userSid(geteuid()));

    runAs(1000);
    EXPECT_EQ(openProcessToken().token->user(), userSid(1000));
    runAs(0);
    EXPECT_EQ(openProcessToken().token->user(), localSystemSid());
}

TEST_F(TokenAccessTest, OpensOfTheProcessTokenShareItsPrivileges)
{
    runAs(0);
    std::shared_ptr<Token> first = openProcessToken().token;
    // Opening with no id and opening by the own pid reach one shared token, so a privilege enabled
    // through one is seen through the other.
    std::shared_ptr<Token> second = openProcessToken(static_cast<uint32_t>(getpid())).token;
    ASSERT_EQ(first->adjustPrivilege(u"SeDebugPrivilege", true), kErrorSuccess);
    EXPECT_TRUE(second->isPrivilegeEnabled(u"SeDebugPrivilege"));
}

TEST_F(TokenAccessTest, OtherProcessesTokensAreOpenedByTheirOwnerOrLocalSystem)
{
    WaitingChild child;
    ASSERT_GT(child.id, 0);
    const uint32_t childId = static_cast<uint32_t>(child.id);
    // The id of a thread that has already finished, used below as an id that is not a process.
    const uint32_t otherThread = [] {
        uint32_t id = 0;
        std::thread([&] { id = thread::currentThreadId(); }).join();
        return id;
    }();

    runAs(0);
    OpenedToken asSystem = openProcessToken(childId);
    ASSERT_EQ(asSystem.error, kErrorSuccess);
    // Even when opened as root, the child's token reports the child's real owner, the test's
    // effective uid.
    EXPECT_EQ(asSystem.token->user(), userSid(geteuid()));

    // Picks a uid that is neither the child's owner nor root, so access must be denied.
    runAs(geteuid() == 4242 ? 4243 : 4242);
    EXPECT_EQ(openProcessToken(childId).error, kErrorAccessDenied);

    EXPECT_EQ(openProcessToken(0).error, kErrorInvalidParameter);
    EXPECT_EQ(openProcessToken(0x7FFFFFFF).error, kErrorInvalidParameter);
    EXPECT_EQ(openProcessToken(otherThread).error, kErrorInvalidParameter);
}

TEST_F(TokenAccessTest, ImpersonationIsRecordedPerThread)
{
    EXPECT_EQ(openThreadToken().error, kErrorNoToken);
    EXPECT_EQ(impersonateLoggedOnUser(nullptr), kErrorInvalidHandle);

    auto user = std::make_shared<Token>(tokenContentsFor(1000, 1000, {}), TokenType::eImpersonation);
    ASSERT_EQ(impersonateLoggedOnUser(user), kErrorSuccess);
    EXPECT_EQ(openThreadToken().token, user);
    // A new thread sees no token, because impersonation is recorded only for the calling thread.
    std::thread([] { EXPECT_EQ(openThreadToken().error, kErrorNoToken); }).join();

    revertToSelf();
    EXPECT_EQ(openThreadToken().error, kErrorNoToken);
    revertToSelf();
}

TEST_F(TokenAccessTest, NoLoggedOnUserTokenCanBeQueried)
{
    runAs(1000);
    // Querying a session's user token needs root. As root the call still finds no logged-on user
    // token and returns a null token.
    EXPECT_EQ(queryUserToken(1).error, kErrorPrivilegeNotHeld);
    runAs(0);
    OpenedToken queried = queryUserToken(1);
    EXPECT_EQ(queried.error, kErrorNoToken);
    EXPECT_EQ(queried.token, nullptr);
}

} // namespace
} // namespace platform::security
