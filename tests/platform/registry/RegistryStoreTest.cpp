/*
 * Checks how RegistryStore chooses the folder of each hive: by default the current-user hive sits
 * under an absolute XDG_CONFIG_HOME or else HOME/.config, and the machine hives under /var/lib.
 * QV_REGISTRY_ROOT puts every hive under one folder, and setRootFolder overrides that until
 * resetRootFolder. ScopedEnvironment sets each variable for one test and restores it afterwards.
 */
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using platform::registry::PredefinedKey;
using platform::registry::RegistryStore;

// Sets or clears an environment variable for one test and puts it back after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : _name(name)
    {
        // The old value is copied into a string, because the pointer getenv returns may be
        // invalidated by the setenv that follows.
        if (const char* old = std::getenv(name)) {
            _old = old;
        }
        // A null value means the variable is removed for the scope.
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // The name is kept as a pointer, so the caller's string must outlive the object; the literals
    // used here do.
    ~ScopedEnvironment() { _old ? ::setenv(_name, _old->c_str(), 1) : ::unsetenv(_name); }
    // Copying is deleted so the old value is restored exactly once.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* _name;
    std::optional<std::string> _old;
};

TEST(RegistryStoreTest, DefaultFoldersFollowXdgConfigHomeElseHome)
{
    // Clears any root set by an earlier test so only the environment decides.
    RegistryStore::resetRootFolder();
    ScopedEnvironment root("QV_REGISTRY_ROOT", nullptr);
    ScopedEnvironment home("HOME", "/home/someone");
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(RegistryStore::hiveFolder(PredefinedKey::CurrentUser), "/cfg/morvane-registry/HKEY_CURRENT_USER");
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, falling back to HOME/.config as if it were unset.
        ScopedEnvironment config("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(RegistryStore::userRootFolder(), "/home/someone/.config/morvane-registry");
    }
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(RegistryStore::userRootFolder(), "/home/someone/.config/morvane-registry");
    // Machine hives do not follow HOME or XDG_CONFIG_HOME.
    EXPECT_EQ(RegistryStore::hiveFolder(PredefinedKey::LocalMachine), "/var/lib/morvane-registry/HKEY_LOCAL_MACHINE");
    EXPECT_EQ(RegistryStore::hiveFolder(PredefinedKey::ClassesRoot), "/var/lib/morvane-registry/HKEY_CLASSES_ROOT");
    EXPECT_EQ(RegistryStore::hiveFolder(PredefinedKey::Users), "/var/lib/morvane-registry/HKEY_USERS");
    // A key value other than the four named here has no folder, given as an empty path.
    EXPECT_TRUE(RegistryStore::hiveFolder(static_cast<PredefinedKey>(0x80000004u)).empty());
}

TEST(RegistryStoreTest, TheEnvironmentAndThenTheProcessSettingMoveEveryHiveUnderOneFolder)
{
    RegistryStore::resetRootFolder();
    ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg");
    ScopedEnvironment root("QV_REGISTRY_ROOT", "/from/environment");
    EXPECT_EQ(RegistryStore::hiveFolder(PredefinedKey::CurrentUser), "/from/environment/HKEY_CURRENT_USER");
    EXPECT_EQ(RegistryStore::hiveFolder(PredefinedKey::LocalMachine), "/from/environment/HKEY_LOCAL_MACHINE");

    RegistryStore::setRootFolder("/from/process");
    EXPECT_EQ(RegistryStore::hiveFolder(PredefinedKey::CurrentUser), "/from/process/HKEY_CURRENT_USER");
    // machineRootFolder answers the root itself, without a hive name.
    EXPECT_EQ(RegistryStore::machineRootFolder(), "/from/process");
    RegistryStore::resetRootFolder();
    // Resetting drops the process setting and falls back to QV_REGISTRY_ROOT, not to the defaults.
    EXPECT_EQ(RegistryStore::machineRootFolder(), "/from/environment");
}

}  // namespace
