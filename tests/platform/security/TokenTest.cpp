/*
 * Checks how Linux uids and gids map to SIDs and back, which groups tokenContentsFor gives root
 * and an ordinary user, and how a Token enables privileges, reports their previous state and
 * duplicates itself. findGroup is the SID lookup that every group check here relies on.
 */
#include "platform/security/SecurityCodes.h"
#include "platform/security/Token.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform::security {
namespace {

// A linear search over the token's groups. It returns null when the SID is absent, so tests can
// assert presence or absence directly.
const TokenGroup* findGroup(const Token& token, const Sid& sid)
{
    auto found = std::find_if(token.groups().begin(), token.groups().end(),
                              [&](const TokenGroup& group) { return group.sid == sid; });
    return found == token.groups().end() ? nullptr : &*found;
}

TEST(TokenTest, LinuxIdentitiesMapOntoSids)
{
    EXPECT_EQ(userSid(0), localSystemSid());
    EXPECT_EQ(userSid(1000), (Sid{22, {1, 1000}}));
    EXPECT_EQ(groupSid(1000), (Sid{22, {2, 1000}}));
    EXPECT_EQ(administratorsSid(), (Sid{5, {32, 544}}));
    EXPECT_EQ(localSystemSid(), (Sid{5, {18}}));

    // uidOf accepts only user SIDs, with local system giving uid 0. gidOf accepts only group SIDs.
    // Any other SID gives nullopt.
    EXPECT_EQ(uidOf(userSid(1000)), 1000u);
    EXPECT_EQ(uidOf(localSystemSid()), 0u);
    EXPECT_EQ(uidOf(groupSid(1000)), std::nullopt);
    EXPECT_EQ(gidOf(groupSid(27)), 27u);
    EXPECT_EQ(gidOf(administratorsSid()), std::nullopt);
}

TEST(TokenTest, RootIsLocalSystemAndAnEnabledAdministrator)
{
    // The primary gid 0 also appears in the supplementary list {0, 27}. It is stored once, beside
    // group 27 and the Administrators group that root receives.
    const Token root(tokenContentsFor(0, 0, {0, 27}), TokenType::ePrimary);
    EXPECT_EQ(root.user(), localSystemSid());
    const TokenGroup* administrators = findGroup(root, administratorsSid());
    ASSERT_NE(administrators, nullptr);
    // Administrators must be enabled, not merely present.
    EXPECT_NE(administrators->attributes & kGroupEnabled, 0u);
    EXPECT_NE(findGroup(root, groupSid(27)), nullptr);
    EXPECT_EQ(root.groups().size(), 3u);   // Administrators, gid 0 once, 27
    EXPECT_FALSE(root.isRestricted());

    const Token user(tokenContentsFor(1000, 1000, {24}), TokenType::ePrimary);
    EXPECT_EQ(user.user(), userSid(1000));
    // A non-root user receives no Administrators group, only the groups passed in.
    EXPECT_EQ(findGroup(user, administratorsSid()), nullptr);
    EXPECT_NE(findGroup(user, groupSid(24)), nullptr);
}

TEST(TokenTest, AdjustingAPrivilegeNeedsAKnownNameTheTokenHolds)
{
    Token root(tokenContentsFor(0, 0, {}), TokenType::ePrimary);
    Token user(tokenContentsFor(1000, 1000, {}), TokenType::ePrimary);
    struct Case
    {
        Token* token;
        const char16_t* name;
        uint32_t error;
    };
    // The lowercase name succeeds, so names match without regard to case. Unknown and empty names
    // give kErrorNoSuchPrivilege for either token. A known name that the user token does not hold
    // gives kErrorNotAllAssigned.
    const Case cases[] = {
        {&root, u"SeTcbPrivilege", kErrorSuccess},
        {&root, u"sedebugprivilege", kErrorSuccess},
        {&root, u"SeNoSuchPrivilege", kErrorNoSuchPrivilege},
        {&root, u"", kErrorNoSuchPrivilege},
        {&user, u"SeTcbPrivilege", kErrorNotAllAssigned},
        {&user, u"SeNoSuchPrivilege", kErrorNoSuchPrivilege},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << (test.token == &root ? "root " : "user ") << test.error);
        EXPECT_EQ(test.token->adjustPrivilege(test.name, true), test.error);
        // A privilege reads as enabled afterwards only when the adjust call succeeded.
        EXPECT_EQ(test.token->isPrivilegeEnabled(test.name), test.error == kErrorSuccess);
    }
}

TEST(TokenTest, AdjustingAPrivilegeReportsItsPreviousState)
{
    Token root(tokenContentsFor(0, 0, {}), TokenType::ePrimary);
    bool previous = true;
    // The third argument receives the state before the change. It is false on the first call and
    // true on the second, and passing it back as the new state restores the disabled state.
    ASSERT_EQ(root.adjustPrivilege(u"SeDebugPrivilege", true, &previous), kErrorSuccess);
    EXPECT_FALSE(previous);
    ASSERT_EQ(root.adjustPrivilege(u"SeDebugPrivilege", previous, &previous), kErrorSuccess);
    EXPECT_TRUE(previous);
    EXPECT_FALSE(root.isPrivilegeEnabled(u"SeDebugPrivilege"));
}

TEST(TokenTest, DuplicateCopiesIdentityAndPrivilegeStates)
{
    Token root(tokenContentsFor(0, 0, {}), TokenType::ePrimary);
    root.adjustPrivilege(u"SeTcbPrivilege", true);
    // The duplicate takes the requested type but keeps the user and the enabled privileges.
    std::shared_ptr<Token> copy = root.duplicate(TokenType::eImpersonation);
    EXPECT_EQ(copy->type(), TokenType::eImpersonation);
    EXPECT_EQ(copy->user(), root.user());
    EXPECT_TRUE(copy->isPrivilegeEnabled(u"SeTcbPrivilege"));

    // The copy is a token of its own.
    copy->adjustPrivilege(u"SeTcbPrivilege", false);
    EXPECT_TRUE(root.isPrivilegeEnabled(u"SeTcbPrivilege"));
}

} // namespace
} // namespace platform::security
