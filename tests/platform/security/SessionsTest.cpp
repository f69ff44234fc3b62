/*
 * Checks the session-id helpers against the kernel's audit session id. currentSessionId and
 * processIdToSessionId must agree for live processes, and invalid ids must fail.
 * activeConsoleSessionId follows whatever source setConsoleSessionSourceForTesting installs, and
 * returns to currentSessionId when that source is reset with nullptr.
 */
#include "platform/security/SecurityCodes.h"
#include "platform/security/Sessions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace platform::security {
namespace {

TEST(SessionsTest, SessionIsTheLoginSessionOrOne)
{
    std::ifstream file("/proc/self/sessionid");
    // The variable starts at the unset value, so an unreadable file counts as no login session.
    // Any value at or above 0xFFFFFFFF is expected to map to session 1; any smaller value is
    // expected to be the session id itself.
    uint64_t audit = 0xFFFFFFFF;
    file >> audit;
    EXPECT_EQ(currentSessionId(), audit >= 0xFFFFFFFF ? 1u : static_cast<uint32_t>(audit));
}

TEST(SessionsTest, EveryRunningProcessIsInTheOneSession)
{
    uint32_t session = 12345;
    EXPECT_EQ(processIdToSessionId(static_cast<uint32_t>(getpid()), session), kErrorSuccess);
    EXPECT_EQ(session, currentSessionId());
    session = 12345;
    EXPECT_EQ(processIdToSessionId(static_cast<uint32_t>(getppid()), session), kErrorSuccess);
    EXPECT_EQ(session, currentSessionId());

    session = 12345;
    // A failed lookup must leave the output untouched, so session still holds its 12345 sentinel
    // after both rejected ids.
    EXPECT_EQ(processIdToSessionId(0, session), kErrorInvalidParameter);
    EXPECT_EQ(processIdToSessionId(0x7FFFFFFF, session), kErrorInvalidParameter);
    EXPECT_EQ(session, 12345u);
}

TEST(SessionsTest, ConsoleSessionComesFromItsSource)
{
    EXPECT_EQ(activeConsoleSessionId(), currentSessionId());

    int calls = 0;
    // The source is called on every query rather than cached: two queries give calls == 2.
    setConsoleSessionSourceForTesting([&] {
        ++calls;
        return kNoConsoleSession;
    });
    EXPECT_EQ(activeConsoleSessionId(), kNoConsoleSession);
    EXPECT_EQ(activeConsoleSessionId(), kNoConsoleSession);
    EXPECT_EQ(calls, 2);

    setConsoleSessionSourceForTesting(nullptr);
    EXPECT_EQ(activeConsoleSessionId(), currentSessionId());
}

} // namespace
} // namespace platform::security
