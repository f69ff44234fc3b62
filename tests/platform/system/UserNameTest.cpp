/*
 * Checks getUserNameEx against the effective user's password entry. The SAM-compatible form ends
 * in the login name, optionally after a host and a backslash. The display form is the first
 * comma-separated GECOS field. Errors leave the output empty, and a source injected with
 * setUserNameSourceForTesting replaces the lookup.
 */
#include "platform/system/UserName.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace platform::system {
namespace {

class UserNameTest : public ::testing::Test
{
protected:
    // Resets any injected source after each test so that it cannot leak into later tests.
    void TearDown() override { setUserNameSourceForTesting(nullptr); }
};

TEST_F(UserNameTest, AccountNameIsTheHostAndTheLoginName)
{
    const passwd* entry = ::getpwuid(::geteuid());
    // Without a password entry there is no login to compare, so the test is skipped.
    if (entry == nullptr) GTEST_SKIP() << "the effective user has no password entry";
    const std::string login = entry->pw_name;

    std::string name = "stale";
    ASSERT_EQ(getUserNameEx(kNameSamCompatible, name), 0u);
    ASSERT_GE(name.size(), login.size());
    EXPECT_EQ(name.substr(name.size() - login.size()), login);
    // When a host prefix is present, the character just before the login must be the backslash
    // separator.
    if (name.size() > login.size()) {
        EXPECT_EQ(name[name.size() - login.size() - 1], '\\');
    }
}

TEST_F(UserNameTest, DisplayNameIsTheFirstGecosFieldOrNoneMapped)
{
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry == nullptr) GTEST_SKIP() << "the effective user has no password entry";
    const std::string gecos = entry->pw_gecos != nullptr ? entry->pw_gecos : "";
    // find returns npos when there is no comma, and substr then keeps the whole field.
    const std::string fullName = gecos.substr(0, gecos.find(','));

    std::string name = "stale";
    const std::uint32_t error = getUserNameEx(kNameDisplay, name);
    if (fullName.empty()) {
        EXPECT_EQ(error, kErrorNoneMapped);
        EXPECT_TRUE(name.empty());
    } else {
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(name, fullName);
    }
}

TEST_F(UserNameTest, UnknownFormatsAndSourceFailuresLeaveNoName)
{
    std::string name = "stale";
    // 1 is not an accepted format, so the call fails and clears the stale text.
    EXPECT_EQ(getUserNameEx(1, name), kErrorInvalidParameter);
    EXPECT_TRUE(name.empty());

    // The source always writes "partial" but reports kErrorNoneMapped for the display form.
    // getUserNameEx must discard the text on that error and keep it on success.
    setUserNameSourceForTesting([](int format, std::string& out) {
        out = "partial";
        return format == kNameDisplay ? kErrorNoneMapped : 0u;
    });
    EXPECT_EQ(getUserNameEx(kNameDisplay, name), kErrorNoneMapped);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(getUserNameEx(kNameSamCompatible, name), 0u);
    EXPECT_EQ(name, "partial");
}

} // namespace
} // namespace platform::system
