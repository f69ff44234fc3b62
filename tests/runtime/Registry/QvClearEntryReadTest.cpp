/*
 * Checks QvClearEntry's readers against raw values written into a temporary registry root. Each
 * getter either returns the stored value or returns a code and puts the given default in its out
 * argument. That default is used for a missing key or value, a wrong type, or malformed data. The
 * entry names its key with slashes ("Software/Test/Values"), while raw writes address the same key
 * through the backslash form keyPath. Tests cover integer, string, binary and multi-string reads,
 * the mapping of registry types to four kinds, case-insensitive existence checks, and listing of
 * value and subkey names.
 */
#include "runtime/Registry/QvClearEntry.h"

#include <gtest/gtest.h>

#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "tests/runtime/Registry/RegistryTestAccess.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"

namespace {

namespace reg = platform::registry;

// Copies the text's UTF-16 units as bytes with no terminator added, so zeros must be part of the
// text, as in u16string(u"12", 3).
std::vector<uint8> utf16Bytes(const std::u16string& text)
{
    const auto* bytes = reinterpret_cast<const uint8*>(text.data());
    return std::vector<uint8>(bytes, bytes + text.size() * sizeof(char16_t));
}

// root is declared first so the temporary registry root is in place before entry is constructed
// and outlives it.
class QvClearEntryReadTest : public ::testing::Test
{
protected:
    qvtest::TemporaryRegistryRoot root;
    QvClearEntry entry{u"Software/Test/Values", QvClearEntry::kCurrentUser};
    const std::u16string keyPath = u"Software\\Test\\Values";
};

// Little-endian 02 01 00 00 and big-endian 00 00 01 02 both read as 0x0102 = 258. Text, binary and
// qword values are the wrong type and yield the default -7. A five-byte dword fails with
// eSomeError.
TEST_F(QvClearEntryReadTest, Int32ReadsDwordsOfEitherByteOrder)
{
    qvtest::writeRawValue(keyPath, u"dword", reg::kRegDword, {0x02, 0x01, 0x00, 0x00});
    qvtest::writeRawValue(keyPath, u"bigEndian", reg::kRegDwordBigEndian, {0x00, 0x00, 0x01, 0x02});
    qvtest::writeRawValue(keyPath, u"text", reg::kRegSz, utf16Bytes(std::u16string(u"12", 3)));
    qvtest::writeRawValue(keyPath, u"long", reg::kRegBinary, {1, 2, 3, 4, 5, 6, 7, 8});
    qvtest::writeRawValue(keyPath, u"qword", reg::kRegQword, {1, 0, 0, 0, 0, 0, 0, 0});
    qvtest::writeRawValue(keyPath, u"longDword", reg::kRegDword, {1, 0, 0, 0, 0});

    // value is reset to 99 before each call, so every case proves the number written, defaults
    // included.
    const struct
    {
        const char16_t* name;
        int32 code;
        int32 value;
    } cases[] = {
        {u"dword", QvError::eNoError, 258},
        {u"bigEndian", QvError::eNoError, 258},
        {u"missing", QvError::eNotFound, -7},
        {u"text", QvError::eInvalidType, -7},
        {u"long", QvError::eInvalidType, -7},
        {u"qword", QvError::eInvalidType, -7},
        {u"longDword", QvError::eSomeError, -7},  // more than 4 bytes: ERROR_MORE_DATA
    };
    for (const auto& test : cases) {
        int32 value = 99;
        EXPECT_EQ(entry.getInt32(test.name, value, -7).getCode(), test.code);
        EXPECT_EQ(value, test.value);
    }

    int32 value = 99;
    // A key that does not exist gives eNotFound and the default 5.
    QvClearEntry missingKey(u"Software/Test/Nowhere", QvClearEntry::kCurrentUser);
    EXPECT_EQ(missingKey.getInt32(u"dword", value, 5).getCode(), QvError::eNotFound);
    EXPECT_EQ(value, 5);
}

// Bytes 01 … 07 80 read little-endian as 0x8007060504030201. The high bit makes the int64
// negative, so it is compared as uint64. A dword is refused and the default 3 stored, and a
// missing value stores the default 4.
TEST_F(QvClearEntryReadTest, Int64ReadsQwordsOnly)
{
    qvtest::writeRawValue(keyPath, u"qword", reg::kRegQword, {1, 2, 3, 4, 5, 6, 7, 0x80});
    qvtest::writeRawValue(keyPath, u"dword", reg::kRegDword, {1, 0, 0, 0});
    int64 value = 0;
    EXPECT_EQ(entry.getInt64(u"qword", value, 3).getCode(), QvError::eNoError);
    EXPECT_EQ(static_cast<uint64>(value), 0x8007060504030201ull);
    EXPECT_EQ(entry.getInt64(u"dword", value, 3).getCode(), QvError::eInvalidType);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(entry.getInt64(u"missing", value, 4).getCode(), QvError::eNotFound);
    EXPECT_EQ(value, 4);
}

// Text types stop at their first zero, so the multi-string yields only "first". Unterminated and
// odd-length values still read, and the dangling byte of "odd" is dropped to give "ab". An empty
// value reads as "", and a binary value is refused with the default.
TEST_F(QvClearEntryReadTest, StringsReadTextTypesUpToTheirFirstZero)
{
    qvtest::writeRawValue(keyPath, u"sz", reg::kRegSz, utf16Bytes(std::u16string(u"hello", 6)));
    qvtest::writeRawValue(keyPath, u"expand", reg::kRegExpandSz, utf16Bytes(std::u16string(u"%HOME%\\x", 9)));
    qvtest::writeRawValue(keyPath, u"multi", reg::kRegMultiSz, utf16Bytes(std::u16string(u"first\0second\0", 14)));
    qvtest::writeRawValue(keyPath, u"unterminated", reg::kRegSz, utf16Bytes(u"abc"));
    std::vector<uint8> odd = utf16Bytes(u"ab");
    odd.push_back(u'c');
    qvtest::writeRawValue(keyPath, u"odd", reg::kRegSz, odd);
    qvtest::writeRawValue(keyPath, u"empty", reg::kRegSz, {});
    qvtest::writeRawValue(keyPath, u"binary", reg::kRegBinary, utf16Bytes(u"abc"));
    // Around the size that a first read takes whole, terminated or not.
    const std::u16string fits(256, u'f');
    const std::u16string longer(257, u'l');
    // fits and terminatedAtEdge are both 256 units (512 bytes), one with no zero and one ending in
    // a zero, and longer is one unit more; each must come back whole up to its first zero.
    const std::u16string terminatedAtEdge = std::u16string(255, u't') + u'\0';
    // 600 units plus one extra byte tests odd length on a value larger than the others, expected
    // to read as the 600 units alone.
    std::vector<uint8> longOdd = utf16Bytes(std::u16string(600, u'o'));
    longOdd.push_back(u'c');
    qvtest::writeRawValue(keyPath, u"fits", reg::kRegSz, utf16Bytes(fits));
    qvtest::writeRawValue(keyPath, u"longer", reg::kRegSz, utf16Bytes(longer));
    qvtest::writeRawValue(keyPath, u"terminatedAtEdge", reg::kRegSz, utf16Bytes(terminatedAtEdge));
    qvtest::writeRawValue(keyPath, u"longOdd", reg::kRegSz, longOdd);
    qvtest::writeRawValue(keyPath, u"longBinary", reg::kRegBinary, utf16Bytes(longer));
    const std::u16string longOddText(600, u'o');

    const struct
    {
        const char16_t* name;
        int32 code;
        const char16_t* value;
    } cases[] = {
        {u"sz", QvError::eNoError, u"hello"},
        {u"expand", QvError::eNoError, u"%HOME%\\x"},
        {u"multi", QvError::eNoError, u"first"},
        {u"unterminated", QvError::eNoError, u"abc"},
        {u"odd", QvError::eNoError, u"ab"},
        {u"empty", QvError::eNoError, u""},
        {u"binary", QvError::eInvalidType, u"default"},
        {u"missing", QvError::eNotFound, u"default"},
        {u"fits", QvError::eNoError, fits.c_str()},
        {u"longer", QvError::eNoError, longer.c_str()},
        {u"terminatedAtEdge", QvError::eNoError, terminatedAtEdge.c_str()},
        {u"longOdd", QvError::eNoError, longOddText.c_str()},
        {u"longBinary", QvError::eInvalidType, u"default"},
    };
    for (const auto& test : cases) {
        // Starting from "stale" shows that each call writes either the stored text or the default,
        // never leaves the old value.
        QvString value(u"stale");
        EXPECT_EQ(entry.getString(test.name, value, u"default").getCode(), test.code) << qvtest::utf8(test.name);
        EXPECT_EQ(value, test.value);
    }
}

// The key is missing two levels deep. Both readers must return eNotFound and copy their default.
// The keyExists check on the parent shows neither read created a key.
TEST_F(QvClearEntryReadTest, BinaryAndMultiStringReadersNeverCreateTheKey)
{
    QvClearEntry missing(u"Software/Test/Missing/Deeper", QvClearEntry::kCurrentUser);
    const QvMemBlock defaultBlock("\x01\x02", 2);
    QvMemBlock block("\x09", 1);
    EXPECT_EQ(missing.getBinary(u"value", block, defaultBlock).getCode(), QvError::eNotFound);
    EXPECT_TRUE(block.equals(defaultBlock));

    const QvRegMultiString defaultList{u"x", u"y"};
    QvRegMultiString list{u"stale"};
    EXPECT_EQ(missing.getMultiString(u"value", list, defaultList).getCode(), QvError::eNotFound);
    EXPECT_TRUE(list == defaultList);
    EXPECT_FALSE(qvtest::keyExists(u"Software\\Test\\Missing"));

    // A default that is the out argument itself stays as it is.
    EXPECT_EQ(missing.getMultiString(u"value", list, list).getCode(), QvError::eNotFound);
    // The list still equals the earlier default, since passing it as its own default changes
    // nothing.
    EXPECT_TRUE(list == defaultList);
}

TEST_F(QvClearEntryReadTest, BinaryAndMultiStringCheckTheirTypes)
{
    // 5000 bytes of i × 7 truncated to eight bits, so a partial or misordered read would not
    // match.
    std::vector<uint8> large(5000);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8>(i * 7);
    qvtest::writeRawValue(keyPath, u"binary", reg::kRegBinary, large);
    qvtest::writeRawValue(keyPath, u"emptyBinary", reg::kRegBinary, {});
    // Six units "a", zero, zero, "b", zero, zero give "a", an empty string and "b", with the last
    // zero ending the list.
    qvtest::writeRawValue(keyPath, u"multi", reg::kRegMultiSz, utf16Bytes(std::u16string(u"a\0\0b\0\0", 6)));
    // Four zero bytes are two zero units, giving one empty string and then the end. Two zero bytes
    // are one unit, giving an empty list. "broken" is the units "a" and "b" with no zero at all
    // and must fail with eBadFormat.
    qvtest::writeRawValue(keyPath, u"fourZeros", reg::kRegMultiSz, {0, 0, 0, 0});
    qvtest::writeRawValue(keyPath, u"twoZeros", reg::kRegMultiSz, {0, 0});
    qvtest::writeRawValue(keyPath, u"broken", reg::kRegMultiSz, {u'a', 0, u'b', 0});
    qvtest::writeRawValue(keyPath, u"text", reg::kRegSz, {0, 0});

    const QvMemBlock defaultBlock("d", 1);
    QvMemBlock block;
    EXPECT_EQ(entry.getBinary(u"binary", block, defaultBlock).getCode(), QvError::eNoError);
    ASSERT_EQ(block.getSize(), large.size());
    EXPECT_TRUE(std::equal(large.begin(), large.end(), block.getData()));
    // An empty binary value is a success with a zero-length block, not the default.
    EXPECT_EQ(entry.getBinary(u"emptyBinary", block, defaultBlock).getCode(), QvError::eNoError);
    EXPECT_EQ(block.getSize(), 0u);
    // A multi-string value read as binary is the wrong type, and the default block is copied out.
    EXPECT_EQ(entry.getBinary(u"multi", block, defaultBlock).getCode(), QvError::eInvalidType);
    EXPECT_TRUE(block.equals(defaultBlock));

    const QvRegMultiString defaultList{u"default"};
    const struct
    {
        const char16_t* name;
        int32 code;
        QvRegMultiString value;
    } cases[] = {
        {u"multi", QvError::eNoError, {u"a", u"", u"b"}},
        {u"fourZeros", QvError::eNoError, {u""}},
        {u"twoZeros", QvError::eNoError, {}},
        {u"broken", QvError::eBadFormat, {u"default"}},
        {u"text", QvError::eInvalidType, {u"default"}},
        {u"binary", QvError::eInvalidType, {u"default"}},
    };
    for (const auto& test : cases) {
        QvRegMultiString list{u"stale"};
        EXPECT_EQ(entry.getMultiString(test.name, list, defaultList).getCode(), test.code) << qvtest::utf8(test.name);
        EXPECT_TRUE(list == test.value) << qvtest::utf8(test.name);
    }
}

// Both string types map to kTypeString and both dword and qword to kTypeInteger. Big-endian dword,
// none and the unknown type 1234 give eUnexpected with kTypeUnknown. Every case writes the same
// eight zero bytes so that only the type differs.
TEST_F(QvClearEntryReadTest, ValueTypesMapToFourKinds)
{
    const struct
    {
        uint32 registryType;
        int32 code;
        int32 type;
    } cases[] = {
        {reg::kRegSz, QvError::eNoError, QvRegEntry::kTypeString},
        {reg::kRegExpandSz, QvError::eNoError, QvRegEntry::kTypeString},
        {reg::kRegMultiSz, QvError::eNoError, QvRegEntry::kTypeMultiString},
        {reg::kRegDword, QvError::eNoError, QvRegEntry::kTypeInteger},
        {reg::kRegQword, QvError::eNoError, QvRegEntry::kTypeInteger},
        {reg::kRegBinary, QvError::eNoError, QvRegEntry::kTypeBinary},
        {reg::kRegDwordBigEndian, QvError::eUnexpected, QvRegEntry::kTypeUnknown},
        {reg::kRegNone, QvError::eUnexpected, QvRegEntry::kTypeUnknown},
        {1234, QvError::eUnexpected, QvRegEntry::kTypeUnknown},
    };
    for (const auto& test : cases) {
        qvtest::writeRawValue(keyPath, u"value", test.registryType, {0, 0, 0, 0, 0, 0, 0, 0});
        int32 type = 77;
        EXPECT_EQ(entry.getValueType(u"value", type).getCode(), test.code) << test.registryType;
        EXPECT_EQ(type, test.type);
    }
    // A missing value and a missing key both give eNotFound, and the last call leaves kTypeUnknown
    // in type.
    int32 type = 77;
    EXPECT_EQ(entry.getValueType(u"missing", type).getCode(), QvError::eNotFound);
    EXPECT_EQ(QvClearEntry(u"Software/None", QvClearEntry::kCurrentUser).getValueType(u"x", type).getCode(),
              QvError::eNotFound);
    EXPECT_EQ(type, QvRegEntry::kTypeUnknown);
}

// The names are written as "Present" and "Sub" but queried as "present" and "sub", so matching
// ignores case. Subkey checks also take slash-separated paths, and a missing key answers eNo for
// both kinds of check.
TEST_F(QvClearEntryReadTest, ExistenceTests)
{
    qvtest::writeRawValue(keyPath, u"Present", reg::kRegDword, {1, 0, 0, 0});
    qvtest::writeRawValue(keyPath + u"\\Sub\\Deeper", u"x", reg::kRegDword, {1, 0, 0, 0});

    EXPECT_EQ(entry.valueExists(u"present").getCode(), QvStatus::eYes);
    EXPECT_EQ(entry.valueExists(u"absent").getCode(), QvStatus::eNo);
    EXPECT_EQ(entry.subKeyExists(u"sub").getCode(), QvStatus::eYes);
    EXPECT_EQ(entry.subKeyExists(u"Sub/Deeper").getCode(), QvStatus::eYes);
    EXPECT_EQ(entry.subKeyExists(u"Sub/Other").getCode(), QvStatus::eNo);

    QvClearEntry missing(u"Software/Test/Gone", QvClearEntry::kCurrentUser);
    EXPECT_EQ(missing.valueExists(u"present").getCode(), QvStatus::eNo);
    EXPECT_EQ(missing.subKeyExists(u"Sub").getCode(), QvStatus::eNo);
}

// Value names come back as "Second", "first" and subkeys as "alpha", "Beta", each with the case it
// was written in. Each call replaces the list's previous contents.
TEST_F(QvClearEntryReadTest, NamesListInEnumerationOrderWithTheirStoredCase)
{
    qvtest::writeRawValue(keyPath, u"Second", reg::kRegDword, {1, 0, 0, 0});
    qvtest::writeRawValue(keyPath, u"first", reg::kRegDword, {1, 0, 0, 0});
    qvtest::writeRawValue(keyPath + u"\\Beta", u"x", reg::kRegDword, {1, 0, 0, 0});
    qvtest::writeRawValue(keyPath + u"\\alpha", u"x", reg::kRegDword, {1, 0, 0, 0});

    std::vector<QvString> names{u"stale"};
    EXPECT_EQ(entry.getValueNames(names).getCode(), QvError::eNoError);
    EXPECT_EQ(names, (std::vector<QvString>{u"Second", u"first"}));
    EXPECT_EQ(entry.getSubKeyNames(names).getCode(), QvError::eNoError);
    EXPECT_EQ(names, (std::vector<QvString>{u"alpha", u"Beta"}));

    // For a missing key, getSubKeyNames returns eNotFound and leaves the list empty. getValueNames
    // fails with a message that contains "Error returned at ".
    QvClearEntry missing(u"Software/Test/Gone", QvClearEntry::kCurrentUser);
    names = {u"stale"};
    EXPECT_EQ(missing.getSubKeyNames(names).getCode(), QvError::eNotFound);
    EXPECT_TRUE(names.empty());
    EXPECT_NE(std::u16string(missing.getValueNames(names).getMessage()).find(u"Error returned at "),
              std::u16string::npos);
}

} // namespace
