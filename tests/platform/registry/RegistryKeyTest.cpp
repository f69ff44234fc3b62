/*
 * Tests the RegistryKey API against a temporary registry root. Values of every type round trip
 * through new handles and across processes, and names compare without case but keep their first
 * spelling. Further tests cover size probing, enumeration order, key info, parameter and handle
 * checks, access rights, the two views, separate hives, hostile names and damaged key files. Each
 * test gets a fresh TemporaryRegistryRoot and a handle to the current user hive from the fixture.
 * everyType is the table of values shared by the round-trip tests.
 */
#include "platform/registry/RegistryKey.h"

#include "platform/registry/RegistryNames.h"
#include "platform/registry/RegistryStore.h"
#include "tests/platform/registry/RegistryTestHelpers.h"
#include "tests/support/TemporaryRegistryRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace platform::registry;
using namespace qvtest::registry;

// One value to write and read back: its name, type code and raw bytes.
struct TypedCase {
    const char16_t* name;
    std::uint32_t type;
    Bytes data;
};

std::vector<TypedCase> everyType()
{
    // 100 KiB with byte i set to i * 7 cut to eight bits, so index 37 gives 259 and stores 3. A
    // shifted or truncated copy therefore differs.
    Bytes large(100 * 1024);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i * 7);
    }
    // The table includes empty data, text with an odd byte count, a type with no named constant,
    // the empty default-value name and a large value.
    return {
        {u"None", kRegNone, {}},
        {u"Text", kRegSz, bytesOf(u"Grüße, 世界")},
        {u"OddSizedText", kRegSz, {0x41, 0x00, 0x42}},
        {u"Expand", kRegExpandSz, bytesOf(u"%TEMP%\\x")},
        {u"Binary", kRegBinary, {0x00, 0xFF, 0x00, 0x80, 0x7F}},
        {u"EmptyBinary", kRegBinary, {}},
        {u"Dword", kRegDword, {0x78, 0x56, 0x34, 0x12}},
        {u"BigEndian", kRegDwordBigEndian, {0x00, 0x00, 0x01, 0x02}},
        {u"Multi", kRegMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {u"Qword", kRegQword, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"OtherType", 0x12345678u, {9, 8, 7}},
        {u"", kRegSz, bytesOf(u"the default value")},
        {u"Large", kRegBinary, large},
    };
}

class RegistryKeyTest : public ::testing::Test {
protected:
    qvtest::TemporaryRegistryRoot _root;
    RegistryKey _user{PredefinedKey::CurrentUser};
};

TEST_F(RegistryKeyTest, ValuesOfEveryTypeReadBackByteForByteThroughNewHandles)
{
    {
        RegistryKey key = makeKey(_user, u"Software\\Test");
        for (const TypedCase& value : everyType()) {
            ASSERT_EQ(writeValue(key, value.name, value.type, value.data), 0u);
        }
    }
    RegistryKey key;
    ASSERT_EQ(_user.openKey(u"Software\\Test", kKeyRead, key), 0u);
    for (const TypedCase& expected : everyType()) {
        // Each UTF-16 unit is cut to one char. The result only labels a failure.
        SCOPED_TRACE(std::string(expected.name, expected.name + std::char_traits<char16_t>::length(expected.name)));
        StoredValue value;
        ASSERT_EQ(readValue(key, expected.name, value), 0u);
        EXPECT_EQ(value.type, expected.type);
        EXPECT_EQ(value.data, expected.data);
    }
}

TEST_F(RegistryKeyTest, ValuesWrittenByOneProcessReadBackInAnother)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes through its own handles and exits with its failure count.
    if (child == 0) {
        RegistryKey user(PredefinedKey::CurrentUser);
        RegistryKey key;
        int failures = user.createKey(u"Software\\Persisted", kKeyAllAccess, key) != 0;
        for (const TypedCase& value : everyType()) {
            failures += writeValue(key, value.name, value.type, value.data) != 0;
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    RegistryKey key;
    ASSERT_EQ(_user.openKey(u"Software\\Persisted", kKeyRead, key), 0u);
    for (const TypedCase& expected : everyType()) {
        StoredValue value;
        ASSERT_EQ(readValue(key, expected.name, value), 0u);
        EXPECT_EQ(value.type, expected.type);
        EXPECT_EQ(value.data, expected.data);
    }
}

TEST_F(RegistryKeyTest, NamesCompareWithoutCaseAndKeepTheCaseTheyWereCreatedWith)
{
    std::uint32_t disposition = 0;
    RegistryKey created;
    ASSERT_EQ(_user.createKey(u"Software\\Foo", kKeyAllAccess, created, &disposition), 0u);
    EXPECT_EQ(disposition, kRegCreatedNewKey);
    RegistryKey again;
    // Opening the key with different case counts as opening the existing key.
    ASSERT_EQ(_user.createKey(u"SOFTWARE\\FOO", kKeyAllAccess, again, &disposition), 0u);
    EXPECT_EQ(disposition, kRegOpenedExistingKey);
    RegistryKey software;
    ASSERT_EQ(_user.openKey(u"software", kKeyRead, software), 0u);
    // The subkey keeps the spelling it was created with.
    EXPECT_EQ(subKeyNames(software), std::vector<std::u16string>{u"Foo"});

    ASSERT_EQ(writeValue(created, u"Bar", kRegDword, {1, 0, 0, 0}), 0u);
    // "bAR" replaces Bar's data with 2, and the listed name stays "Bar".
    ASSERT_EQ(writeValue(again, u"bAR", kRegDword, {2, 0, 0, 0}), 0u);
    StoredValue value;
    ASSERT_EQ(readValue(created, u"BAR", value), 0u);
    EXPECT_EQ(value.data, (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(valueNames(created), std::vector<std::u16string>{u"Bar"});

    struct NamePair {
        const char16_t* written;
        const char16_t* looked;
        bool same;
    };
    // Pairs that differ only by a one-to-one case mapping match. "Straße" against "STRASSE" does
    // not, because ß does not map to a single letter.
    const NamePair pairs[] = {
        {u"Ärger", u"äRGER", true},
        {u"Привет", u"пРИВЕТ", true},
        {u"σοφός", u"ΣΟΦΌΣ", false},  // ό and Ό are not a pair of the mapping
        {u"σοφς", u"ΣΟΦΣ", true},     // final sigma
        {u"Straße", u"STRASSE", false},
        {u"ÿ", u"Ÿ", true},
    };
    for (const NamePair& pair : pairs) {
        ASSERT_EQ(writeValue(created, pair.written, kRegBinary, {1}), 0u);
        std::uint32_t size = 0;
        // With no type or data pointer, only the size is probed, so 0 just means the name was
        // found.
        EXPECT_EQ(created.queryValue(pair.looked, nullptr, nullptr, &size) == 0, pair.same);
    }
}

TEST_F(RegistryKeyTest, QueryValueProbesTheSizeAndAnswersMoreDataForSmallBuffers)
{
    RegistryKey key = makeKey(_user, u"Probe");
    ASSERT_EQ(writeValue(key, u"V", kRegSz, bytesOf(u"hello")), 0u);

    std::uint32_t type = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(key.queryValue(u"V", &type, nullptr, &size), 0u);
    // "hello" is five UTF-16 units plus a terminator: 6 × 2 = 12 bytes.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, kRegSz);

    std::uint8_t buffer[12] = {};
    size = 11;
    type = 0;
    // 11 is one byte short. The call reports the needed 12 and the type, and leaves the buffer
    // untouched.
    EXPECT_EQ(key.queryValue(u"V", &type, buffer, &size), kErrorMoreData);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(buffer[0], 0);

    size = 12;
    EXPECT_EQ(key.queryValue(u"V", nullptr, buffer, &size), 0u);
    EXPECT_EQ(Bytes(buffer, buffer + 12), bytesOf(u"hello"));

    // A data buffer without a size is refused. With nothing to fill, the call only checks that the
    // value exists.
    EXPECT_EQ(key.queryValue(u"V", nullptr, buffer, nullptr), kErrorInvalidParameter);
    EXPECT_EQ(key.queryValue(u"V", nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(key.queryValue(u"Missing", &type, nullptr, &size), kErrorFileNotFound);
}

TEST_F(RegistryKeyTest, EnumerationListsSubKeysSortedAndValuesInCreationOrderThenEnds)
{
    RegistryKey key = makeKey(_user, u"Enum");
    for (const char16_t* name : {u"b", u"A", u"c", u"B2", u"a1"}) {
        makeKey(key, name);
    }
    for (const char16_t* name : {u"z", u"a", u"M"}) {
        ASSERT_EQ(writeValue(key, name, kRegBinary, {1}), 0u);
    }
    // "Z" matches "z" without case, so it replaces that value.
    ASSERT_EQ(writeValue(key, u"Z", kRegBinary, {2, 2}), 0u);  // replacing keeps the place and the case

    // Sorted without case: A, a1, b, B2, c.
    EXPECT_EQ(subKeyNames(key), (std::vector<std::u16string>{u"A", u"a1", u"b", u"B2", u"c"}));
    EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"z", u"a", u"M"}));

    char16_t name[2];
    std::uint32_t length = 2;
    EXPECT_EQ(key.enumKey(1, name, &length), kErrorMoreData);  // "a1" and its terminator need 3
    EXPECT_EQ(length, 2u);
    length = 2;
    EXPECT_EQ(key.enumKey(0, name, &length), 0u);
    // On success the length excludes the terminator, though the terminator is still written.
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(name[0], u'A');
    EXPECT_EQ(name[1], u'\0');
    // Index 5 equals the number of subkeys, so it is past the end.
    EXPECT_EQ(key.enumKey(5, name, &length), kErrorNoMoreItems);

    std::uint8_t data[1];
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    length = 2;
    // The name "z" fits in 2 units, but the replaced data is now 2 bytes against a 1-byte buffer.
    EXPECT_EQ(key.enumValue(0, name, &length, &type, data, &size), kErrorMoreData);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(type, kRegBinary);
    length = 2;
    EXPECT_EQ(key.enumValue(3, name, &length, nullptr, nullptr, nullptr), kErrorNoMoreItems);
}

TEST_F(RegistryKeyTest, QueryInfoGivesCountsAndTheLongestNamesAndData)
{
    RegistryKey key = makeKey(_user, u"Info");
    RegistryKeyInfo info;
    ASSERT_EQ(key.queryInfo(info), 0u);
    EXPECT_EQ(info.subKeyCount, 0u);
    EXPECT_EQ(info.valueCount, 0u);

    makeKey(key, u"Short");
    makeKey(key, u"MuchLongerName");
    ASSERT_EQ(writeValue(key, u"V", kRegBinary, Bytes(40)), 0u);
    ASSERT_EQ(writeValue(key, u"LongValueName", kRegBinary, Bytes(3)), 0u);
    ASSERT_EQ(key.queryInfo(info), 0u);
    EXPECT_EQ(info.subKeyCount, 2u);
    // Lengths count characters without a terminator: "MuchLongerName" is 14 and "LongValueName" is
    // 13.
    EXPECT_EQ(info.maxSubKeyNameLength, 14u);
    EXPECT_EQ(info.valueCount, 2u);
    EXPECT_EQ(info.maxValueNameLength, 13u);
    EXPECT_EQ(info.maxValueDataSize, 40u);
}

TEST_F(RegistryKeyTest, BadPathsHandlesAndParametersAreRefused)
{
    RegistryKey key;
    // A failed create leaves the out handle null.
    EXPECT_EQ(_user.createKey(u"\\Leading", kKeyAllAccess, key), kErrorBadPathname);
    EXPECT_TRUE(key.isNull());
    EXPECT_EQ(_user.createKey(u"Empty\\\\Name", kKeyAllAccess, key), kErrorBadPathname);
    // One component of 256 characters is too long, while 255 works, even with a trailing
    // separator.
    EXPECT_EQ(_user.createKey(std::u16string(256, u'x'), kKeyAllAccess, key), kErrorInvalidParameter);
    // Asking for both views at once is refused.
    EXPECT_EQ(_user.createKey(u"Both", kKeyAllAccess | kKeyWow64_32Key | kKeyWow64_64Key, key),
              kErrorInvalidParameter);
    EXPECT_EQ(_user.createKey(std::u16string(255, u'x') + u"\\Trailing\\", kKeyAllAccess, key), 0u);
    EXPECT_EQ(_user.openKey(u"Missing\\Key", kKeyRead, key), kErrorFileNotFound);
    EXPECT_TRUE(key.isNull());
    RegistryKey open = makeKey(_user, u"Open");
    EXPECT_EQ(open.setValue(u"V", kRegBinary, nullptr, 1), kErrorInvalidParameter);
    // A value name of 16384 characters is refused.
    EXPECT_EQ(open.setValue(std::u16string(16384, u'v'), kRegBinary, nullptr, 0), kErrorInvalidParameter);

    // A default-constructed key is null, and every call on it answers invalid handle.
    const RegistryKey null;
    RegistryKeyInfo info;
    std::uint32_t size = 0;
    char16_t name[4];
    std::uint32_t length = 4;
    EXPECT_EQ(null.openKey(u"x", kKeyRead, key), kErrorInvalidHandle);
    EXPECT_EQ(null.createKey(u"x", kKeyRead, key), kErrorInvalidHandle);
    EXPECT_EQ(null.queryValue(u"x", nullptr, nullptr, &size), kErrorInvalidHandle);
    EXPECT_EQ(null.setValue(u"x", kRegBinary, nullptr, 0), kErrorInvalidHandle);
    EXPECT_EQ(null.deleteValue(u"x"), kErrorInvalidHandle);
    EXPECT_EQ(null.enumKey(0, name, &length), kErrorInvalidHandle);
    EXPECT_EQ(null.enumValue(0, name, &length, nullptr, nullptr, nullptr), kErrorInvalidHandle);
    EXPECT_EQ(null.queryInfo(info), kErrorInvalidHandle);
    EXPECT_EQ(null.deleteKey(u"x"), kErrorInvalidHandle);
    EXPECT_EQ(null.deleteTree(u"x"), kErrorInvalidHandle);
    EXPECT_EQ(null.flush(), kErrorInvalidHandle);
    EXPECT_EQ(null.notifyChange(false, kRegNotifyChangeLastSet, [] {}), kErrorInvalidHandle);
    // A predefined-key value outside the known ones also counts as an invalid handle.
    EXPECT_EQ(RegistryKey(static_cast<PredefinedKey>(0x80000005u)).openKey(u"x", kKeyRead, key), kErrorInvalidHandle);

    EXPECT_EQ(open.close(), 0u);
    // Once closed, the handle is null, so a second close fails.
    EXPECT_EQ(open.close(), kErrorInvalidHandle);
}

TEST_F(RegistryKeyTest, HandlesOnlyDoWhatTheirAccessAllows)
{
    makeKey(_user, u"Rights\\Sub");
    RegistryKey reader;
    ASSERT_EQ(_user.openKey(u"Rights", kKeyRead, reader), 0u);
    EXPECT_EQ(writeValue(reader, u"V", kRegBinary, {1}), kErrorAccessDenied);
    EXPECT_EQ(reader.deleteValue(u"V"), kErrorAccessDenied);

    RegistryKey writer;
    ASSERT_EQ(_user.openKey(u"Rights", kKeyWrite, writer), 0u);
    EXPECT_EQ(writeValue(writer, u"V", kRegBinary, {1}), 0u);
    std::uint32_t size = 0;
    char16_t name[8];
    std::uint32_t length = 8;
    RegistryKeyInfo info;
    // Write access alone allows no reading: querying a value, enumerating and key info are all
    // refused.
    EXPECT_EQ(writer.queryValue(u"V", nullptr, nullptr, &size), kErrorAccessDenied);
    EXPECT_EQ(writer.enumKey(0, name, &length), kErrorAccessDenied);
    EXPECT_EQ(writer.queryInfo(info), kErrorAccessDenied);

    RegistryKey querier;
    ASSERT_EQ(_user.openKey(u"Rights", kKeyQueryValue, querier), 0u);
    EXPECT_EQ(querier.queryValue(u"V", nullptr, nullptr, &size), 0u);
    // Query-value access reads values but may neither watch the key nor list its subkeys.
    EXPECT_EQ(querier.notifyChange(false, kRegNotifyChangeLastSet, [] {}), kErrorAccessDenied);
    EXPECT_EQ(querier.enumKey(0, name, &length), kErrorAccessDenied);

    RegistryKey maximum;
    ASSERT_EQ(_user.openKey(u"Rights", kMaximumAllowed, maximum), 0u);
    EXPECT_EQ(maximum.grantedAccess() & kKeyAllAccess, kKeyAllAccess);
}

TEST_F(RegistryKeyTest, TheTwoViewsAreSeparateTreesAndTheDefaultIsTheProcesssOwn)
{
    RegistryKey view64;
    ASSERT_EQ(_user.createKey(u"Software\\Views", kKeyAllAccess | kKeyWow64_64Key, view64), 0u);
    ASSERT_EQ(writeValue(view64, u"Bits", kRegDword, {64, 0, 0, 0}), 0u);

    RegistryKey view32;
    // The 32-bit view does not see the key created in the 64-bit view.
    EXPECT_EQ(_user.openKey(u"Software\\Views", kKeyRead | kKeyWow64_32Key, view32), kErrorFileNotFound);
    ASSERT_EQ(_user.createKey(u"Software\\Views", kKeyAllAccess | kKeyWow64_32Key, view32), 0u);
    ASSERT_EQ(writeValue(view32, u"Bits", kRegDword, {32, 0, 0, 0}), 0u);

    RegistryKey nativeView;
    ASSERT_EQ(_user.openKey(u"Software\\Views", kKeyRead, nativeView), 0u);
    StoredValue value;
    ASSERT_EQ(readValue(nativeView, u"Bits", value), 0u);
    // With no view flag, the view follows the process's pointer size.
    EXPECT_EQ(value.data[0], sizeof(void*) == 8 ? 64 : 32);
    ASSERT_EQ(readValue(view32, u"Bits", value), 0u);
    EXPECT_EQ(value.data[0], 32);

    // Below an opened key the view is the key's own, whatever the flags say.
    RegistryKey child;
    ASSERT_EQ(view32.createKey(u"Child", kKeyAllAccess | kKeyWow64_64Key, child), 0u);
    // Child was made in the 32-bit tree, so the 64-bit key does not see it.
    EXPECT_EQ(view64.openKey(u"Child", kKeyRead, child), kErrorFileNotFound);
}

TEST_F(RegistryKeyTest, EachPredefinedKeyIsItsOwnHiveUnderTheRoot)
{
    const PredefinedKey hives[] = {PredefinedKey::CurrentUser, PredefinedKey::LocalMachine,
                                   PredefinedKey::ClassesRoot, PredefinedKey::Users};
    for (std::size_t i = 0; i < std::size(hives); ++i) {
        RegistryKey hive(hives[i]);
        ASSERT_EQ(writeValue(makeKey(hive, u"Software"), u"Hive", kRegDword, {static_cast<std::uint8_t>(i), 0, 0, 0}),
                  0u);
        // Each hive's folder sits directly under the temporary root.
        EXPECT_EQ(RegistryStore::hiveFolder(hives[i]).parent_path(), _root.path());
        EXPECT_TRUE(std::filesystem::is_directory(RegistryStore::hiveFolder(hives[i])));
    }
    for (std::size_t i = 0; i < std::size(hives); ++i) {
        RegistryKey software;
        ASSERT_EQ(RegistryKey(hives[i]).openKey(u"Software", kKeyRead, software), 0u);
        StoredValue value;
        ASSERT_EQ(readValue(software, u"Hive", value), 0u);
        // Each hive reads back its own index, so no two hives share storage.
        EXPECT_EQ(value.data[0], i);
    }
    // Values set on the predefined key itself live in its view's root key.
    RegistryKey machine(PredefinedKey::LocalMachine);
    ASSERT_EQ(writeValue(machine, u"AtRoot", kRegBinary, {7}), 0u);
    StoredValue value;
    // The value on the machine root does not appear in the user hive.
    EXPECT_EQ(readValue(_user, u"AtRoot", value), kErrorFileNotFound);
    EXPECT_EQ(readValue(machine, u"AtRoot", value), 0u);
}

TEST_F(RegistryKeyTest, HostileNamesAreDataAndNothingIsWrittenOutsideTheRoot)
{
    // The registry root sits alone in a sandbox folder: anything that escaped
    // it would show up beside it.
    const std::filesystem::path sandbox = _root.path() / "sandbox";
    const std::filesystem::path root = sandbox / "root";
    std::filesystem::create_directories(root);
    // For the rest of the test the store lives one folder below the sandbox.
    RegistryStore::setRootFolder(root);

    // The list includes path parts, separators, an embedded null (its length 10 is given because
    // the literal would stop there), names shaped like the store's own "~1" and "key", 255 dots
    // and a hive's name.
    const std::u16string names[] = {
        u"..", u".", u"../../escape", u"/etc", u"a/b", std::u16string(u"nul\0inside", 10), u"~1", u"key",
        u".tmp.1.2", std::u16string(255, u'.'), u"HKEY_LOCAL_MACHINE",
    };
    RegistryKey parent = makeKey(_user, u"Hostile");
    for (const std::u16string& name : names) {
        // Each name becomes a subkey, a value inside that subkey holding the name's bytes, and a
        // value of parent.
        RegistryKey key = makeKey(parent, name);
        ASSERT_EQ(writeValue(key, name, kRegSz, bytesOf(name)), 0u);
        ASSERT_EQ(writeValue(parent, name, kRegBinary, {1}), 0u);
    }
    std::vector<std::u16string> expected(std::begin(names), std::end(names));
    // Subkeys list in RegistryNames order, and values in the order they were written.
    std::sort(expected.begin(), expected.end(),
              [](const std::u16string& a, const std::u16string& b) { return RegistryNames::less(a, b); });
    EXPECT_EQ(subKeyNames(parent), expected);
    EXPECT_EQ(valueNames(parent), std::vector<std::u16string>(std::begin(names), std::end(names)));
    for (const std::u16string& name : names) {
        RegistryKey key;
        ASSERT_EQ(parent.openKey(name, kKeyRead, key), 0u);
        StoredValue value;
        ASSERT_EQ(readValue(key, name, value), 0u);
        EXPECT_EQ(value.data, bytesOf(name));
    }

    std::vector<std::filesystem::path> beside;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox)) {
        beside.push_back(entry.path());
    }
    EXPECT_EQ(beside, std::vector<std::filesystem::path>{root});
    // Every path component must be a hive folder, a view folder, a key file, or plain characters
    // ending in "~" and a hex id. No component may be a symlink, so no name reaches the file
    // system as raw path text.
    const char* const plain = "HKEY_[A-Z_]+|View(32|64)|key|[A-Za-z0-9_-]*~[0-9a-f]+";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        EXPECT_THAT(entry.path().filename().string(), ::testing::MatchesRegex(plain)) << entry.path();
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    }
}

TEST_F(RegistryKeyTest, ADamagedKeyFileAnswersBadDatabaseAndCrashesNothing)
{
    RegistryKey key = makeKey(_user, u"Damaged");
    ASSERT_EQ(writeValue(key, u"V", kRegBinary, Bytes(64, 0x11)), 0u);
    // Builds the key file's path from the hive folder, the view folder for this process's pointer
    // size, the key's folder and its key file.
    const std::filesystem::path file =
        RegistryStore::hiveFolder(PredefinedKey::CurrentUser) / (sizeof(void*) == 8 ? "View64" : "View32")
        / "Damaged~1" / "key";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Cutting off the end leaves a record that no longer parses, like the shortened inputs in
    // KeyRecordTest.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 10);

    StoredValue value;
    EXPECT_EQ(readValue(key, u"V", value), kErrorBadDatabase);
    EXPECT_EQ(writeValue(key, u"V", kRegBinary, {1}), kErrorBadDatabase);  // never overwrites what it cannot read
    RegistryKey again;
    // Reaching a child requires reading the damaged record, so the open fails the same way.
    EXPECT_EQ(_user.openKey(u"Damaged\\Below", kKeyRead, again), kErrorBadDatabase);
}

}  // namespace
