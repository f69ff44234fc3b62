/*
 * Tests deleting keys, whole trees and values in the user hive. Each test checks the result code,
 * and in some cases compares folder counts to show that no folder is left behind. A handle to a
 * deleted key must keep answering key-deleted even after a new key takes the same name.
 */
#include "platform/registry/RegistryKey.h"

#include "platform/registry/RegistryStore.h"
#include "tests/platform/registry/RegistryTestHelpers.h"
#include "tests/support/TemporaryRegistryRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace platform::registry;
using namespace qvtest::registry;

class RegistryKeyDeleteTest : public ::testing::Test {
protected:
    // Every folder of the user hive, to see that deletions leave nothing behind.
    std::size_t folderCount() const
    {
        std::size_t count = 0;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(RegistryStore::hiveFolder(PredefinedKey::CurrentUser))) {
            count += entry.is_directory();
        }
        return count;
    }

    qvtest::TemporaryRegistryRoot _root;
    RegistryKey _user{PredefinedKey::CurrentUser};
};

TEST_F(RegistryKeyDeleteTest, DeleteKeyRemovesOnlyKeysWithoutSubKeys)
{
    // The comma operator creates Base before counting, so before includes it. Everything made
    // below must be gone for the counts to match again.
    const std::size_t before = (makeKey(_user, u"Base"), folderCount());
    RegistryKey leaf = makeKey(_user, u"Base\\Parent\\Leaf");
    ASSERT_EQ(writeValue(leaf, u"V", kRegBinary, {1}), 0u);
    leaf.close();

    EXPECT_EQ(_user.deleteKey(u"Base\\Missing"), kErrorFileNotFound);
    EXPECT_EQ(_user.deleteKey(u"Base\\Missing\\Deeper"), kErrorFileNotFound);
    // Parent still holds Leaf, so it cannot be deleted.
    EXPECT_EQ(_user.deleteKey(u"Base\\Parent"), kErrorAccessDenied);
    // The path matches without case, and the leaf goes even though it holds a value.
    EXPECT_EQ(_user.deleteKey(u"base\\parent\\LEAF"), 0u);  // with its values
    RegistryKey reopened;
    EXPECT_EQ(_user.openKey(u"Base\\Parent\\Leaf", kKeyRead, reopened), kErrorFileNotFound);
    EXPECT_EQ(_user.deleteKey(u"Base\\Parent"), 0u);
    EXPECT_EQ(folderCount(), before);

    RegistryKey base;
    ASSERT_EQ(_user.openKey(u"Base", kKeyRead, base), 0u);
    EXPECT_TRUE(subKeyNames(base).empty());
    EXPECT_EQ(base.deleteKey(u""), kErrorInvalidParameter);
    EXPECT_EQ(_user.deleteKey(u""), kErrorAccessDenied);  // a hive's root stays
}

TEST_F(RegistryKeyDeleteTest, AHandleToADeletedKeyAnswersKeyDeletedEvenWhenTheNameIsReused)
{
    // This handle keeps referring to the deleted key, not to the new key made under the same name.
    RegistryKey stale = makeKey(_user, u"Gone");
    ASSERT_EQ(writeValue(stale, u"V", kRegBinary, {1}), 0u);
    ASSERT_EQ(_user.deleteKey(u"Gone"), 0u);
    RegistryKey fresh = makeKey(_user, u"Gone");

    StoredValue value;
    RegistryKeyInfo info;
    RegistryKey child;
    EXPECT_EQ(readValue(stale, u"V", value), kErrorKeyDeleted);
    EXPECT_EQ(writeValue(stale, u"V", kRegBinary, {2}), kErrorKeyDeleted);
    EXPECT_EQ(stale.queryInfo(info), kErrorKeyDeleted);
    EXPECT_EQ(stale.createKey(u"Child", kKeyAllAccess, child), kErrorKeyDeleted);
    // The new key inherits none of the deleted key's values.
    EXPECT_EQ(readValue(fresh, u"V", value), kErrorFileNotFound);
    EXPECT_TRUE(subKeyNames(fresh).empty());
}

TEST_F(RegistryKeyDeleteTest, DeleteTreeRemovesAKeyWithEverythingBelowOrEmptiesOne)
{
    const std::size_t before = (makeKey(_user, u"Tree"), folderCount());
    for (const char16_t* path : {u"Tree\\A\\B\\C", u"Tree\\A\\D", u"Tree\\E"}) {
        ASSERT_EQ(writeValue(makeKey(_user, path), u"V", kRegBinary, {1}), 0u);
    }
    RegistryKey tree;
    ASSERT_EQ(_user.openKey(u"Tree", kKeyAllAccess, tree), 0u);
    ASSERT_EQ(writeValue(tree, u"Own", kRegBinary, {1}), 0u);

    // Removes B, C and D with A, and leaves E.
    EXPECT_EQ(tree.deleteTree(u"A"), 0u);
    EXPECT_EQ(subKeyNames(tree), std::vector<std::u16string>{u"E"});
    EXPECT_EQ(tree.deleteTree(u"A"), kErrorFileNotFound);

    // An empty name empties Tree itself of subkeys and values. Tree stays, as the folder count
    // shows.
    EXPECT_EQ(tree.deleteTree(u""), 0u);
    EXPECT_TRUE(subKeyNames(tree).empty());
    EXPECT_TRUE(valueNames(tree).empty());
    EXPECT_EQ(folderCount(), before);
}

TEST_F(RegistryKeyDeleteTest, DeleteValueAnswersNotFoundForAMissingValue)
{
    RegistryKey key = makeKey(_user, u"Values");
    ASSERT_EQ(writeValue(key, u"V", kRegBinary, {1}), 0u);
    // Deletion matches without case, so the second attempt finds nothing.
    EXPECT_EQ(key.deleteValue(u"v"), 0u);
    EXPECT_EQ(key.deleteValue(u"V"), kErrorFileNotFound);
    EXPECT_TRUE(valueNames(key).empty());
}

}  // namespace
