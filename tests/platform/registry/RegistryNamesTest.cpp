/*
 * Checks the name rules of RegistryNames with tables of inputs and expected results: per-unit
 * upper-casing, the ordering of names, the splitting of key paths at backslashes, and the mapping
 * of any key name to a folder name. Each test walks its table and reports the failing input, so a
 * new rule needs only a new row.
 */
#include "platform/registry/RegistryNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


namespace {

using platform::registry::kErrorBadPathname;
using platform::registry::kErrorInvalidParameter;
using platform::registry::RegistryNames;

// Only one-unit-to-one-unit pairs are mapped: ß and dotless ı have no single upper-case unit and
// stay, while ÿ leaves Latin-1 for Ÿ and final ς maps to Σ.
TEST(RegistryNamesTest, UpcaseMapsTheSimplePairsAndLeavesEverythingElse)
{
    struct Case {
        char16_t unit;
        char16_t upper;
    };
    const Case cases[] = {
        {u'a', u'A'}, {u'z', u'Z'}, {u'A', u'A'}, {u'0', u'0'}, {u'~', u'~'},
        {u'ä', u'Ä'}, {u'þ', u'Þ'}, {u'÷', u'÷'}, {u'ÿ', u'Ÿ'}, {u'ß', u'ß'},
        {u'ā', u'Ā'}, {u'ĺ', u'Ĺ'}, {u'ž', u'Ž'}, {u'ı', u'ı'}, {u'ſ', u'ſ'},
        {u'α', u'Α'}, {u'ς', u'Σ'}, {u'я', u'Я'}, {u'ё', u'Ё'}, {u'ｚ', u'Ｚ'},
        {u'世', u'世'},
    };
    for (const Case& c : cases) {
        // The unit is streamed as an int so a failing row names its code unit instead of printing
        // a raw char16_t.
        EXPECT_EQ(RegistryNames::upcase(c.unit), c.upper) << static_cast<int>(c.unit);
    }
}

TEST(RegistryNamesTest, LessOrdersWithoutCaseThenByUnits)
{
    EXPECT_TRUE(RegistryNames::less(u"a", u"B"));
    EXPECT_TRUE(RegistryNames::less(u"B", u"b"));  // equal without case: raw units decide
    EXPECT_FALSE(RegistryNames::less(u"b", u"B"));
    // A proper prefix sorts first: ab and ABC agree without case on two units, then the shorter
    // name wins.
    EXPECT_TRUE(RegistryNames::less(u"ab", u"ABC"));
    // Z is unit 0x5A and _ is 0x5F, so this order holds only under upper-casing; lower-case z at
    // 0x7A would sort after _.
    EXPECT_TRUE(RegistryNames::less(u"Z", u"_"));  // compared as upper case, as Windows does
}

TEST(RegistryNamesTest, SplitKeyPathTakesNamesBetweenBackslashes)
{
    struct Case {
        std::u16string path;
        std::uint32_t error;
        std::vector<std::u16string_view> names;
    };
    // One trailing backslash is accepted, an empty path gives no names without error, and dots and
    // forward slashes are ordinary name characters; a leading, doubled or lone backslash is a bad
    // pathname, and 256 units is too long.
    const Case cases[] = {
        {u"", 0, {}},
        {u"A", 0, {u"A"}},
        {u"A\\B\\C", 0, {u"A", u"B", u"C"}},
        {u"A\\B\\", 0, {u"A", u"B"}},
        {u"..\\.\\a/b", 0, {u"..", u".", u"a/b"}},
        {u"\\A", kErrorBadPathname, {}},
        {u"A\\\\B", kErrorBadPathname, {}},
        {u"\\", kErrorBadPathname, {}},
        {std::u16string(256, u'x'), kErrorInvalidParameter, {}},
    };
    for (const Case& c : cases) {
        // The names are views into c.path, so they are only compared while the case is alive.
        std::vector<std::u16string_view> names;
        EXPECT_EQ(RegistryNames::splitKeyPath(c.path, names), c.error);
        // Failing rows expect no names at all, so splitKeyPath must not leave the names it found
        // before the error, such as A in A\\\\B.
        EXPECT_EQ(names, c.names);
    }
}

TEST(RegistryNamesTest, FolderNamesArePlainWhateverTheKeyIsCalled)
{
    // At most 24 safe characters, a tilde, then lower-case hex, whatever units the key name held.
    const char* const plain = "[A-Za-z0-9_-]{0,24}~[0-9a-f]+";
    // The NUL pair needs its explicit length 2, because a string built from the bare literal would
    // stop at the first NUL and be empty.
    for (const std::u16string& name : {std::u16string(u".."), std::u16string(u"../../etc/passwd"),
                                       std::u16string(u"\0\0", 2), std::u16string(u"Grüße"), std::u16string(255, u'A'),
                                       std::u16string(u"")}) {
        const std::string folder = RegistryNames::folderNameFor(name, 0xABCDEF01);
        EXPECT_THAT(folder, ::testing::MatchesRegex(plain));
    }
    // A short ASCII name is kept as it is, and the number follows the tilde in hex with no
    // padding.
    EXPECT_EQ(RegistryNames::folderNameFor(u"Software", 1), "Software~1");
}

}  // namespace
