/*
 * Checks that lookupAccountSid names well-known SIDs with their Windows account names and domains,
 * and resolves user and group SIDs built from Linux ids through the system account database. SIDs
 * that match nothing fail with the none-mapped error.
 */
#include "platform/security/AccountLookup.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>

namespace platform::security {
namespace {

TEST(AccountLookupTest, WellKnownSidsHaveTheirWindowsNames)
{
    const AccountLookup system = lookupAccountSid(localSystemSid());
    EXPECT_EQ(system.error, kErrorSuccess);
    // The local system SID is a well-known group named SYSTEM in NT AUTHORITY.
    EXPECT_EQ(system.name, "SYSTEM");
    EXPECT_EQ(system.domain, "NT AUTHORITY");
    EXPECT_EQ(system.use, SidUse::eWellKnownGroup);

    const AccountLookup administrators = lookupAccountSid(administratorsSid());
    EXPECT_EQ(administrators.name, "Administrators");
    EXPECT_EQ(administrators.domain, "BUILTIN");
    EXPECT_EQ(administrators.use, SidUse::eAlias);
}

TEST(AccountLookupTest, LinuxAccountsAreFoundByTheirIds)
{
    // Debian always has the group root and the user nobody.
    const AccountLookup rootGroup = lookupAccountSid(groupSid(0));
    EXPECT_EQ(rootGroup.error, kErrorSuccess);
    // The expected name comes from getgrgid rather than a literal, so the test follows whatever
    // the system calls group 0.
    EXPECT_EQ(rootGroup.name, getgrgid(0)->gr_name);
    EXPECT_EQ(rootGroup.use, SidUse::eGroup);

    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const AccountLookup user = lookupAccountSid(userSid(nobody->pw_uid));
    EXPECT_EQ(user.error, kErrorSuccess);
    EXPECT_EQ(user.name, "nobody");
    EXPECT_EQ(user.use, SidUse::eUser);
    // The domain must be present and free of dots, a short name rather than a dotted one.
    EXPECT_FALSE(user.domain.empty());
    EXPECT_EQ(user.domain.find('.'), std::string::npos);
}

TEST(AccountLookupTest, UnknownSidsAreNotMapped)
{
    // The ids are expected to belong to no account, and the other SID with its sub-authorities and
    // an empty Sid{} match nothing either.
    const Sid unknown[] = {userSid(3999999), groupSid(3999999), Sid{5, {21, 1, 2, 3, 500}}, Sid{}};
    for (const Sid& sid : unknown) {
        EXPECT_EQ(lookupAccountSid(sid).error, kErrorNoneMapped);
    }
}

} // namespace
} // namespace platform::security
