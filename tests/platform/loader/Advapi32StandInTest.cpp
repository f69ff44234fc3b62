#include "platform/loader/Advapi32StandIn.h"

#include <gtest/gtest.h>

#include "platform/loader/SystemLibraries.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace platform::loader {
namespace {

namespace reg = platform::registry;

TEST(Advapi32StandInTest, DeleteKeyExDeletesInTheViewItsAccessNames)
{
    qvtest::TemporaryRegistryRoot root;
    const reg::RegistryKey user(reg::PredefinedKey::CurrentUser);
    reg::RegistryKey created;
    // The same path is created in both views, so deleting it in one view can be seen to leave the
    // other intact.
    ASSERT_EQ(user.createKey(u"Software\\Both", reg::kKeyAllAccess | reg::kKeyWow64_64Key, created), 0u);
    ASSERT_EQ(user.createKey(u"Software\\Both", reg::kKeyAllAccess | reg::kKeyWow64_32Key, created), 0u);

    ModuleHandle module = nullptr;
    ASSERT_EQ(loadLibrary("advapi32.dll", module), 0u);
    auto deleteKeyEx = entryPointAs<advapi32::RegDeleteKeyExFunction>(getProcAddress(module, "RegDeleteKeyExW"));
    ASSERT_NE(deleteKeyEx, nullptr);
    EXPECT_EQ(deleteKeyEx(user, u"Software\\Both", 0x2001F | reg::kKeyWow64_32Key, 0), 0u);
    reg::RegistryKey opened;
    // After the 32-bit delete, that view no longer opens, while the 64-bit copy still does.
    EXPECT_EQ(user.openKey(u"Software\\Both", reg::kKeyRead | reg::kKeyWow64_32Key, opened), 2u);
    EXPECT_EQ(user.openKey(u"Software\\Both", reg::kKeyRead | reg::kKeyWow64_64Key, opened), 0u);
    // A second delete finds nothing, and a default-constructed key is an invalid handle.
    EXPECT_EQ(deleteKeyEx(user, u"Software\\Both", reg::kKeyWow64_32Key, 0), 2u);
    EXPECT_EQ(deleteKeyEx(reg::RegistryKey(), u"Software\\Both", 0, 0), 6u);
}

TEST(Advapi32StandInTest, ViewsAreNeverReflected)
{
    const reg::RegistryKey user(reg::PredefinedKey::CurrentUser);
    bool disabled = false;
    EXPECT_EQ(advapi32::regQueryReflectionKey(user, disabled), 0u);
    // disabled comes back true: reflection is reported as off.
    EXPECT_TRUE(disabled);
    EXPECT_EQ(advapi32::regEnableReflectionKey(user), 0u);
    EXPECT_EQ(advapi32::regDisableReflectionKey(user), 0u);
    EXPECT_EQ(advapi32::regQueryReflectionKey(reg::RegistryKey(), disabled), 6u);
    EXPECT_EQ(advapi32::regEnableReflectionKey(reg::RegistryKey()), 6u);
}

} // namespace
} // namespace platform::loader
