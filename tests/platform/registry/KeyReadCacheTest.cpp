// Reads of keys opened by path go through the process's read cache: these
// tests warm it, change the store from another process (or behind its back),
// and expect the very next read to see the change.

#include "platform/registry/KeyReadCache.h"

#include "platform/registry/RegistryKey.h"
#include "tests/platform/registry/RegistryTestHelpers.h"
#include "tests/support/TemporaryRegistryRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

using namespace platform::registry;
using namespace qvtest::registry;

constexpr const char16_t* kPath = u"Software\\Cached\\Leaf";

class KeyReadCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(writeValue(makeKey(_user, kPath), u"Value", kRegBinary, {1}), 0u); }

    // The value as a caller that opens the key by path on every read sees it.
    Win32Error readByPath(StoredValue& value) const
    {
        RegistryKey key;
        const Win32Error opened = _user.openKey(kPath, kKeyRead, key);
        return opened != 0 ? opened : readValue(key, u"Value", value);
    }

    // Runs change in a child process that uses (and so warms) its own cache
    // before and after the change, as a forked child of a busy process would.
    void changeInAnotherProcess(const std::function<int()>& change) const
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            StoredValue ignored;
            readByPath(ignored);
            const int failures = change();
            readByPath(ignored);
            ::_exit(failures);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    qvtest::TemporaryRegistryRoot _root;
    RegistryKey _user{PredefinedKey::CurrentUser};
};

TEST_F(KeyReadCacheTest, EveryChangeByAnotherProcessIsSeenByTheNextRead)
{
    struct Case {
        const char* name;
        std::function<int()> change;
        Win32Error expectedError;
        Bytes expectedData;
    };
    const Case cases[] = {
        {"value set", [] { return static_cast<int>(writeValue(makeKey(RegistryKey(PredefinedKey::CurrentUser), kPath),
                                                                u"Value", kRegBinary, {2})); },
         0, {2}},
        {"value deleted",
         [] { return static_cast<int>(makeKey(RegistryKey(PredefinedKey::CurrentUser), kPath).deleteValue(u"Value")); },
         kErrorFileNotFound, {}},
        {"key deleted",
         [] { return static_cast<int>(RegistryKey(PredefinedKey::CurrentUser).deleteTree(u"Software\\Cached")); },
         kErrorFileNotFound, {}},
        {"key deleted and made again",
         [] {
             const RegistryKey user(PredefinedKey::CurrentUser);
             return static_cast<int>(user.deleteTree(u"Software\\Cached")) +
                    static_cast<int>(writeValue(makeKey(user, kPath), u"Value", kRegBinary, {3}));
         },
         0, {3}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_EQ(writeValue(makeKey(_user, kPath), u"Value", kRegBinary, {1}), 0u);
        StoredValue before;
        ASSERT_EQ(readByPath(before), 0u);
        ASSERT_EQ(before.data, Bytes{1});

        changeInAnotherProcess(testCase.change);
        StoredValue after;
        EXPECT_EQ(readByPath(after), testCase.expectedError);
        if (testCase.expectedError == 0) {
            EXPECT_EQ(after.data, testCase.expectedData);
        }
    }
}

TEST_F(KeyReadCacheTest, AHandleOpenedBeforeAChangeReadsTheNewValue)
{
    RegistryKey key;
    ASSERT_EQ(_user.openKey(kPath, kKeyRead, key), 0u);
    StoredValue value;
    ASSERT_EQ(readValue(key, u"Value", value), 0u);

    changeInAnotherProcess([] {
        return static_cast<int>(
            writeValue(makeKey(RegistryKey(PredefinedKey::CurrentUser), kPath), u"Value", kRegBinary, {4, 4}));
    });
    ASSERT_EQ(readValue(key, u"Value", value), 0u);
    EXPECT_EQ(value.data, (Bytes{4, 4}));

    changeInAnotherProcess([] {
        return static_cast<int>(RegistryKey(PredefinedKey::CurrentUser).deleteTree(u"Software\\Cached"));
    });
    EXPECT_EQ(readValue(key, u"Value", value), kErrorKeyDeleted);
}

TEST_F(KeyReadCacheTest, AHiveReplacedAboveItsViewRootIsReadAfresh)
{
    StoredValue value;
    ASSERT_EQ(readByPath(value), 0u);

    // No watched folder changes when a folder above the view root moves away.
    const std::filesystem::path hive = _root.path() / "HKEY_CURRENT_USER";
    std::filesystem::rename(hive, _root.path() / "HKEY_CURRENT_USER.old");
    std::filesystem::create_directories(hive);
    EXPECT_EQ(readByPath(value), kErrorFileNotFound);

    ASSERT_EQ(writeValue(makeKey(_user, kPath), u"Value", kRegBinary, {5}), 0u);
    ASSERT_EQ(readByPath(value), 0u);
    EXPECT_EQ(value.data, Bytes{5});
}

}  // namespace
