/*
 * Exercises the plain registry entry against a temporary registry root. Each test writes through
 * the entry, then checks the stored type and bytes with the raw test accessors, or reads the value
 * back through the entry. The fixture gives every test a fresh root, a current-user entry at a
 * forward-slash path, and the same key spelled with the backslashes that the raw accessors take.
 * Tests that force a 32-bit processor depend on TearDown clearing that override. Log expectations
 * come from a test log created inside the test, before the call it checks.
 */
#include "runtime/Registry/QvClearEntry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry/RegistryStore.h"
#include "platform/system/OsVersion.h"
#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "tests/runtime/Registry/RegistryTestAccess.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"

namespace {

namespace reg = platform::registry;

// Full text of the single warning logged for a 2049-byte value; the test compares the whole
// message, so the en dash and the numbers must match exactly.
const char16_t kSizeWarning[] = u"SetValue with size 2049 is not recommended \u2013 the recommendation is 2048 max";

class QvClearEntryWriteTest : public ::testing::Test
{
protected:
    // Clears any forced processor architecture, so a test that pretends to run on a 32-bit machine
    // does not carry that into the next test.
    void TearDown() override { platform::system::setNativeProcessorArchitectureForTesting(std::nullopt); }

    qvtest::TemporaryRegistryRoot root;
    QvClearEntry entry{u"Software/Test/Values", QvClearEntry::kCurrentUser};
    // Same key as entry, but with the backslash separators that readRawValue and keyExists expect.
    const std::u16string keyPath = u"Software\\Test\\Values";
};

TEST_F(QvClearEntryWriteTest, WritersStoreTheRegistryForms)
{
    ASSERT_EQ(entry.setInt32(u"int32", -2).getCode(), QvError::eNoError);
    ASSERT_EQ(entry.setInt64(u"int64", 0x0102030405060708ll).getCode(), QvError::eNoError);
    ASSERT_EQ(entry.setString(u"string", u"h\u00e9").getCode(), QvError::eNoError);
    ASSERT_EQ(entry.setString(u"fromQvString", QvString(u"x")).getCode(), QvError::eNoError);
    ASSERT_EQ(entry.setBinary(u"binary", QvMemBlock("\x00\xFF", 2)).getCode(), QvError::eNoError);
    ASSERT_EQ(entry.setMultiString(u"list", QvRegMultiString{u"a", u"b"}).getCode(), QvError::eNoError);
    ASSERT_EQ(entry.setMultiString(u"emptyList", QvRegMultiString{}).getCode(), QvError::eNoError);

    // Expected raw forms, all little-endian: -2 becomes FE FF FF FF, 0x0102030405060708 becomes
    // bytes 8 down to 1, and strings are UTF-16 with a two-byte terminator, so "hé" is
    // h,0,E9,0,0,0; a multi-string ends each item and then the list, so {a,b} takes 10 bytes and
    // the empty list is just 0,0.
    const struct
    {
        const char16_t* name;
        qvtest::RawValue value;
    } cases[] = {
        {u"int32", {reg::kRegDword, {0xFE, 0xFF, 0xFF, 0xFF}}},
        {u"int64", {reg::kRegQword, {8, 7, 6, 5, 4, 3, 2, 1}}},
        {u"string", {reg::kRegSz, {u'h', 0, 0xE9, 0, 0, 0}}},
        {u"fromQvString", {reg::kRegSz, {u'x', 0, 0, 0}}},
        {u"binary", {reg::kRegBinary, {0x00, 0xFF}}},
        {u"list", {reg::kRegMultiSz, {u'a', 0, 0, 0, u'b', 0, 0, 0, 0, 0}}},
        {u"emptyList", {reg::kRegMultiSz, {0, 0}}},
    };
    for (const auto& test : cases) {
        qvtest::RawValue value;
        // readRawValue returns 0 on success; the value name is added to any failure message as
        // UTF-8.
        ASSERT_EQ(qvtest::readRawValue(keyPath, test.name, value), 0u) << qvtest::utf8(test.name);
        EXPECT_EQ(value, test.value) << qvtest::utf8(test.name);
    }

    // And back through the entry.
    int32 int32Value = 0;
    int64 int64Value = 0;
    QvString text;
    QvRegMultiString list;
    EXPECT_EQ(entry.getInt32(u"int32", int32Value, 0).getCode(), QvError::eNoError);
    EXPECT_EQ(int32Value, -2);
    EXPECT_EQ(entry.getInt64(u"int64", int64Value, 0).getCode(), QvError::eNoError);
    EXPECT_EQ(int64Value, 0x0102030405060708ll);
    EXPECT_EQ(entry.getString(u"string", text, u"").getCode(), QvError::eNoError);
    EXPECT_EQ(text, u"h\u00e9");
    EXPECT_EQ(entry.getMultiString(u"list", list, QvRegMultiString{}).getCode(), QvError::eNoError);
    EXPECT_TRUE((list == QvRegMultiString{u"a", u"b"}));
}

// Sizes above 2048 bytes only warn and are stored in full; exactly 2048 is still within the limit
// and logs nothing.
TEST_F(QvClearEntryWriteTest, ValuesOver2048BytesWarnAndAreWrittenAllTheSame)
{
    QvTestLog log;
    std::vector<uint8> bytes(2049, 0x5A);
    ASSERT_EQ(entry.setBinary(u"large", QvMemBlock(bytes.data(), 2049)).getCode(), QvError::eNoError);
    ASSERT_EQ(entry.setBinary(u"limit", QvMemBlock(bytes.data(), 2048)).getCode(), QvError::eNoError);

    // One matching record, not two: only the 2049-byte write warns, at level 2.
    ASSERT_EQ(log.count(u"SetValue with size"), 1u);
    EXPECT_EQ(log.records()[0].level, 2);
    EXPECT_EQ(log.records()[0].message, kSizeWarning);

    qvtest::RawValue value;
    ASSERT_EQ(qvtest::readRawValue(keyPath, u"large", value), 0u);
    EXPECT_EQ(value.bytes, bytes);
    ASSERT_EQ(qvtest::readRawValue(keyPath, u"limit", value), 0u);
    EXPECT_EQ(value.bytes.size(), 2048u);
}

TEST_F(QvClearEntryWriteTest, ANullTextIsRefused)
{
    QvTestLog log;
    // The cast selects the raw-pointer overload rather than the QvString one; a null text is
    // refused with eNullPointer, logged, and nothing is written.
    EXPECT_EQ(entry.setString(u"value", static_cast<const QvChar*>(nullptr)).getCode(), QvError::eNullPointer);
    EXPECT_EQ(log.count(u". val cannot be NULL"), 1u);
    EXPECT_EQ(entry.valueExists(u"value").getCode(), QvStatus::eNo);
}

// Value names keep the spelling of their first write and match regardless of case, and key paths
// also match regardless of case.
TEST_F(QvClearEntryWriteTest, NamesKeepTheirCaseAndMatchWithoutIt)
{
    ASSERT_EQ(entry.setInt32(u"Foo", 1).getCode(), QvError::eNoError);
    int32 value = 0;
    EXPECT_EQ(entry.getInt32(u"FOO", value, 0).getCode(), QvError::eNoError);
    EXPECT_EQ(value, 1);
    // Writing "foo" overwrites the existing "Foo" value rather than adding a second one, so only
    // one name is listed, still spelled "Foo".
    ASSERT_EQ(entry.setInt32(u"foo", 2).getCode(), QvError::eNoError);
    std::vector<QvString> names;
    entry.getValueNames(names);
    EXPECT_EQ(names, (std::vector<QvString>{u"Foo"}));
    QvClearEntry otherCase(u"SOFTWARE/test/VALUES", QvClearEntry::kCurrentUser);
    EXPECT_EQ(otherCase.getInt32(u"foo", value, 0).getCode(), QvError::eNoError);
    EXPECT_EQ(value, 2);
}

// Deleting a key or value that is absent still reports eNoError, even when no part of the path
// exists.
TEST_F(QvClearEntryWriteTest, DeletingValuesAndKeysThatAreNotThereIsNoError)
{
    QvClearEntry missing(u"Software/Test/Missing", QvClearEntry::kCurrentUser);
    EXPECT_EQ(missing.deleteKey().getCode(), QvError::eNoError);
    EXPECT_EQ(missing.deleteValue(u"value").getCode(), QvError::eNoError);
    EXPECT_EQ(QvClearEntry(u"Nowhere/At/All", QvClearEntry::kCurrentUser).deleteKey().getCode(), QvError::eNoError);

    entry.setInt32(u"value", 1);
    EXPECT_EQ(entry.deleteValue(u"other").getCode(), QvError::eNoError);
    // The delete matches the name regardless of case, so "VALUE" removes the value written as
    // "value".
    EXPECT_EQ(entry.deleteValue(u"VALUE").getCode(), QvError::eNoError);
    EXPECT_EQ(entry.valueExists(u"value").getCode(), QvStatus::eNo);
}

// deleteKey removes the key with all its sub-keys at any depth; the sibling A2, whose name shares
// the prefix, must survive.
TEST_F(QvClearEntryWriteTest, DeleteKeyRemovesTheWholeTree)
{
    for (const char16_t* path : {u"Software/Tree/A/B/C", u"Software/Tree/A/B2", u"Software/Tree/A2"}) {
        ASSERT_EQ(QvClearEntry(path, QvClearEntry::kCurrentUser).setInt32(u"v", 1).getCode(), QvError::eNoError);
    }
    QvClearEntry tree(u"Software/Tree/A", QvClearEntry::kCurrentUser);
    EXPECT_EQ(tree.deleteKey().getCode(), QvError::eNoError);
    EXPECT_FALSE(qvtest::keyExists(u"Software\\Tree\\A"));
    EXPECT_TRUE(qvtest::keyExists(u"Software\\Tree\\A2"));

    // On a 32-bit machine the key goes through RegDeleteKey.
    platform::system::setNativeProcessorArchitectureForTesting(platform::system::kProcessorIntel);
    // A2 gets a child, so the 32-bit path must also remove a key that is not empty.
    QvClearEntry(u"Software/Tree/A2/X", QvClearEntry::kCurrentUser).setInt32(u"v", 1);
    EXPECT_EQ(QvClearEntry(u"Software/Tree/A2", QvClearEntry::kCurrentUser).deleteKey().getCode(), QvError::eNoError);
    EXPECT_FALSE(qvtest::keyExists(u"Software\\Tree\\A2"));
}

// "/" is legal inside a registry name: a sub-key so named is deleted as one name, at any depth.
TEST_F(QvClearEntryWriteTest, DeleteKeyRemovesSubKeysWithSlashesInTheirNames)
{
    // Written raw with backslash separators, so "x/y", "deep/er" and "a/b/c" each stay one key
    // name instead of being split into levels.
    for (const char16_t* path :
         {u"Software\\Slash\\x/y", u"Software\\Slash\\x/y\\deep/er\\z", u"Software\\Slash\\plain\\a/b/c"}) {
        qvtest::writeRawValue(path, u"v", reg::kRegDword, {1, 0, 0, 0});
    }
    QvClearEntry slash(u"Software/Slash", QvClearEntry::kCurrentUser);
    EXPECT_EQ(slash.deleteKey().getCode(), QvError::eNoError);
    EXPECT_FALSE(qvtest::keyExists(u"Software\\Slash"));
    // Only the entry's own key goes; its parent stays.
    EXPECT_TRUE(qvtest::keyExists(u"Software"));
}

// The root itself cannot go, but everything below it does.
TEST_F(QvClearEntryWriteTest, DeleteKeyOfTheEmptyPathDeletesEverySubKey)
{
    // The middle path mixes both separators: "Other/Name" is one top-level name with the sub-key
    // Below.
    for (const char16_t* path : {u"Top\\Leaf", u"Other/Name\\Below", u"Third"}) {
        qvtest::writeRawValue(path, u"v", reg::kRegDword, {1, 0, 0, 0});
    }
    // An empty path names the root of the hive itself.
    QvClearEntry rootEntry(u"", QvClearEntry::kCurrentUser);
    EXPECT_EQ(rootEntry.deleteKey().getCode(), QvError::eNoError) << "every sub-key went; the root stays";
    std::vector<QvString> names;
    EXPECT_EQ(rootEntry.getSubKeyNames(names).getCode(), QvError::eNoError);
    EXPECT_TRUE(names.empty());
}

// A sub-entry joins the paths with "/" and keeps the root, but gets view 0 whatever the parent's
// view was.
TEST_F(QvClearEntryWriteTest, SubEntriesExtendThePathInTheDefaultView)
{
    QvClearEntry view64(u"Software/Test", QvClearEntry::kCurrentUser, 2);
    std::unique_ptr<QvRegEntry> sub = view64.getSubEntry(u"Child/Leaf");
    auto* clear = dynamic_cast<QvClearEntry*>(sub.get());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->getKeyPath(), u"Software/Test/Child/Leaf");
    EXPECT_EQ(clear->getView(), 0);
    EXPECT_EQ(clear->getRoot(), QvClearEntry::RootKey::CurrentUser);

    QvClearEntry rootEntry(u"", QvClearEntry::kLocalMachine);
    // With an empty parent path no leading separator is added.
    EXPECT_EQ(static_cast<QvClearEntry*>(rootEntry.getSubEntry(u"Top").get())->getKeyPath(), u"Top");
}

// Selectors 0 to 3 pick the four roots; any other selector logs an assertion failure and falls
// back to the current user.
TEST_F(QvClearEntryWriteTest, RootSelectorsAndUnknownOnes)
{
    const struct
    {
        int32 selector;
        QvClearEntry::RootKey root;
    } cases[] = {{0, QvClearEntry::RootKey::LocalMachine},
                 {1, QvClearEntry::RootKey::CurrentUser},
                 {2, QvClearEntry::RootKey::ClassesRoot},
                 {3, QvClearEntry::RootKey::Users}};
    for (const auto& test : cases) {
        EXPECT_EQ(QvClearEntry(u"Key", test.selector).getRoot(), test.root);
    }

    QvTestLog log;
    QvClearEntry unknown(u"Software/Test/Values", 7);
    EXPECT_EQ(unknown.getRoot(), QvClearEntry::RootKey::CurrentUser);
    ASSERT_GE(log.records().size(), 1u);
    // The record is at level 6; only its start, the source file name and its end are checked, so
    // the line number inside it is free to change.
    EXPECT_EQ(log.records()[0].level, 6);
    const std::u16string& message = log.records()[0].message;
    EXPECT_EQ(message.find(u"Assertion failure at "), 0u);
    EXPECT_NE(message.find(u"qvclearentry.cpp:"), std::u16string::npos);
    const std::u16string ending = u". Unknown key 7";
    ASSERT_GE(message.size(), ending.size());
    EXPECT_EQ(message.substr(message.size() - ending.size()), ending);

    // Writes through the fallback land in the same key as the fixture's entry, which reads the
    // value back.
    ASSERT_EQ(unknown.setInt32(u"value", 7).getCode(), QvError::eNoError);
    int32 value = 0;
    EXPECT_EQ(entry.getInt32(u"value", value, 0).getCode(), QvError::eNoError);
    EXPECT_EQ(value, 7);
}

// Views 2 and 3 keep separate values under the same path, while view 1 sees what view 2 wrote;
// deleting the key in one view leaves the other view's value in place.
TEST_F(QvClearEntryWriteTest, ViewsAreSeparateTrees)
{
    QvClearEntry view64(u"Software/Views", QvClearEntry::kCurrentUser, 2);
    QvClearEntry view32(u"Software/Views", QvClearEntry::kCurrentUser, 3);
    QvClearEntry native64(u"Software/Views", QvClearEntry::kCurrentUser, 1);
    ASSERT_EQ(view64.setInt32(u"value", 64).getCode(), QvError::eNoError);
    int32 value = 0;
    EXPECT_EQ(view32.getInt32(u"value", value, -1).getCode(), QvError::eNotFound);
    EXPECT_EQ(native64.getInt32(u"value", value, -1).getCode(), QvError::eNoError);
    EXPECT_EQ(value, 64);
    ASSERT_EQ(view32.setInt32(u"value", 32).getCode(), QvError::eNoError);
    EXPECT_EQ(view64.getInt32(u"value", value, -1).getCode(), QvError::eNoError);
    EXPECT_EQ(value, 64);

    EXPECT_EQ(view32.deleteKey().getCode(), QvError::eNoError);
    EXPECT_EQ(view32.valueExists(u"value").getCode(), QvStatus::eNo);
    EXPECT_EQ(view64.valueExists(u"value").getCode(), QvStatus::eYes);
}

// With the processor forced to 32-bit, asking for view 2 is refused when the entry is built: it
// has no root and logs the refusal once.
TEST_F(QvClearEntryWriteTest, The64BitViewIsRefusedOnA32BitMachine)
{
    platform::system::setNativeProcessorArchitectureForTesting(platform::system::kProcessorIntel);
    QvTestLog log;
    QvClearEntry refused(u"Software/Test/Values", QvClearEntry::kCurrentUser, 2);
    EXPECT_FALSE(refused.getRoot().has_value());
    EXPECT_EQ(log.count(u". You cannot acceess 64-bit registry on a non 64-bit system."), 1u);

    int32 int32Value = 5;
    int64 int64Value = 5;
    int32 type = 5;
    QvString text;
    QvMemBlock block;
    QvRegMultiString list;
    std::vector<QvString> names;
    // Every read, write, delete and listing on the refused entry is collected so that each one can
    // be checked for eBadHandle.
    const QvResult results[] = {
        refused.setInt32(u"v", 1),
        refused.setInt64(u"v", 1),
        refused.setString(u"v", u"x"),
        refused.setBinary(u"v", QvMemBlock("x", 1)),
        refused.setMultiString(u"v", QvRegMultiString{}),
        refused.getInt32(u"v", int32Value, 1),
        refused.getInt64(u"v", int64Value, 1),
        refused.getString(u"v", text, u"d"),
        refused.getBinary(u"v", block, QvMemBlock()),
        refused.getMultiString(u"v", list, QvRegMultiString{}),
        refused.getValueType(u"v", type),
        refused.deleteValue(u"v"),
        refused.deleteKey(),
        refused.getSubKeyNames(names),
        refused.getValueNames(names),
    };
    for (const QvResult& result : results) EXPECT_EQ(result.getCode(), QvError::eBadHandle);
    // Getters still assign their default on eBadHandle, replacing the starting 5 with 1 and
    // leaving "d" in text.
    EXPECT_EQ(int32Value, 1);
    EXPECT_EQ(text, u"d");
    // The existence queries answer No instead of an error code.
    EXPECT_EQ(refused.valueExists(u"v").getCode(), QvStatus::eNo);
    EXPECT_EQ(refused.subKeyExists(u"v").getCode(), QvStatus::eNo);

    // The other views still work; view 1 is the default view on a 32-bit machine.
    EXPECT_EQ(QvClearEntry(u"Software/Test/Values", QvClearEntry::kCurrentUser).setInt32(u"v", 1).getCode(),
              QvError::eNoError);
    EXPECT_EQ(QvClearEntry(u"Software/Test/Values", QvClearEntry::kCurrentUser, 1).valueExists(u"v").getCode(),
              QvStatus::eYes);
}

TEST_F(QvClearEntryWriteTest, AMachineHiveTheUserMayNotWriteAnswersNoAccess)
{
    // Skipped as root, since root can write folders even without write permission.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write every folder";
    QvClearEntry machine(u"Software/Test", QvClearEntry::kLocalMachine);
    ASSERT_EQ(machine.setInt32(u"before", 1).getCode(), QvError::eNoError);
    // The LocalMachine hive is kept in a folder on disk; making it and every folder below it
    // read-only (0555) stops the user from writing there.
    const std::filesystem::path hive = reg::RegistryStore::hiveFolder(reg::PredefinedKey::LocalMachine);
    for (const auto& item : std::filesystem::recursive_directory_iterator(hive)) {
        if (item.is_directory()) ::chmod(item.path().c_str(), 0555);
    }
    ::chmod(hive.c_str(), 0555);

    // Both a new value in an existing key and a brand-new key are refused with eNoAccess, while
    // reading an existing value still works.
    EXPECT_EQ(machine.setInt32(u"after", 1).getCode(), QvError::eNoAccess);
    EXPECT_EQ(QvClearEntry(u"Software/New", QvClearEntry::kLocalMachine).setInt32(u"v", 1).getCode(),
              QvError::eNoAccess);
    int32 value = 0;
    EXPECT_EQ(machine.getInt32(u"before", value, 0).getCode(), QvError::eNoError) << "reading is allowed";
    EXPECT_EQ(value, 1);
}

} // namespace
