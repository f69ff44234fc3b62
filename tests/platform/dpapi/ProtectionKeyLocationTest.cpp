/*
 * Checks where the user and machine protection key files go by default. Both go under the registry
 * root when one is set, either through QV_REGISTRY_ROOT or only inside the process. Without one,
 * the user key goes under the XDG config folder or HOME, and the machine key goes to a fixed
 * system folder. Each test sets the environment through scoped guards before calling
 * defaultUserKeyFile and defaultMachineKeyFile, so the paths come from the environment at the
 * moment of the call.
 */
#include "platform/dpapi/ProtectionKeyLocation.h"

#include "platform/dpapi/DataProtector.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"

#include <gtest/gtest.h>

namespace platform::dpapi {
namespace {

using qvtest::ScopedEnvironmentVariable;

TEST(ProtectionKeyLocationTest, RegistryRootMovesBothKeys)
{
    // With a registry root set, both keys land in its dpapi folder, and the XDG_CONFIG_HOME set
    // here is not consulted.
    ScopedEnvironmentVariable root("QV_REGISTRY_ROOT", "/tmp/hives");
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", "/home/u/.cfg");
    EXPECT_EQ(defaultUserKeyFile(), "/tmp/hives/dpapi/user.key");
    EXPECT_EQ(defaultMachineKeyFile(), "/tmp/hives/dpapi/machine.key");
}

// A registry moved only inside the process (no QV_REGISTRY_ROOT) takes the keys with it.
TEST(ProtectionKeyLocationTest, InProcessRegistryRootMovesBothKeys)
{
    qvtest::TemporaryFolder home;
    // std::nullopt unsets the variable, so only the TemporaryRegistryRoot below can move the keys.
    ScopedEnvironmentVariable environmentRoot("QV_REGISTRY_ROOT", std::nullopt);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    // HOME points at an empty temporary folder so the test can check afterwards that nothing was
    // written there.
    ScopedEnvironmentVariable homeVariable("HOME", home.path().string());
    qvtest::TemporaryRegistryRoot registryRoot;

    EXPECT_EQ(defaultUserKeyFile(), registryRoot.path() / "dpapi" / "user.key");
    EXPECT_EQ(defaultMachineKeyFile(), registryRoot.path() / "dpapi" / "machine.key");

    const std::uint8_t secret[] = {1, 2, 3};
    std::vector<std::uint8_t> blob;
    // Protecting a secret with the default keys must create the user key file under the in-process
    // root; zero is the success result.
    ASSERT_EQ(DataProtector::withDefaultKeys().protect(secret, u"", {}, 0, blob), 0u);
    EXPECT_TRUE(std::filesystem::exists(registryRoot.path() / "dpapi" / "user.key"));
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(ProtectionKeyLocationTest, UserKeyFollowsTheXdgConfigFolder)
{
    struct Case {
        std::optional<std::string> configHome;
        std::optional<std::string> home;
        const char* expected;
    };
    // An absolute XDG_CONFIG_HOME is used as given; a relative, empty or missing one falls back to
    // HOME/.config.
    const Case cases[] = {
        {"/home/u/.cfg", "/home/u", "/home/u/.cfg/morvane-dpapi/user.key"},
        {"relative/cfg", "/home/u", "/home/u/.config/morvane-dpapi/user.key"},  // relative values are ignored
        {std::nullopt, "/home/u", "/home/u/.config/morvane-dpapi/user.key"},
        {"", "/home/v", "/home/v/.config/morvane-dpapi/user.key"},
    };
    ScopedEnvironmentVariable root("QV_REGISTRY_ROOT", std::nullopt);
    // Each pass sets both variables anew, either to a value or unset.
    for (const Case& c : cases) {
        ScopedEnvironmentVariable config("XDG_CONFIG_HOME", c.configHome);
        ScopedEnvironmentVariable home("HOME", c.home);
        EXPECT_EQ(defaultUserKeyFile(), c.expected);
    }
    // The machine key ignores HOME and XDG_CONFIG_HOME; with no registry root it sits at a fixed
    // system path.
    EXPECT_EQ(defaultMachineKeyFile(), "/var/lib/morvane-dpapi/machine.key");
}

TEST(ProtectionKeyLocationTest, WithoutHomeTheUserKeyIsInThePasswordEntrysHome)
{
    // An empty QV_REGISTRY_ROOT is treated like an unset one, since the path checked below ends
    // under .config rather than a registry folder.
    ScopedEnvironmentVariable root("QV_REGISTRY_ROOT", "");
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironmentVariable home("HOME", std::nullopt);
    const auto path = defaultUserKeyFile();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "user.key");
    // The key sits two levels below .config, as in <home>/.config/<folder>/user.key, with the home
    // taken from the password entry because HOME is unset.
    EXPECT_EQ(path.parent_path().parent_path().filename(), ".config");
}

}  // namespace
}  // namespace platform::dpapi
