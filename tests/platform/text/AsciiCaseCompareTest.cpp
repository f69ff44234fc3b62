/*
 * Checks compareAsciiNoCase, which compares byte strings after folding only ASCII letters to lower
 * case. It is tested both in full and up to a given count.
 */
#include "platform/text/AsciiCaseCompare.h"

#include <gtest/gtest.h>

namespace {

// Reduces a comparison result to -1, 0 or 1, since only its sign is checked.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(AsciiCaseCompareTest, FoldsOnlyAsciiLettersToLowerCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"Hello", "hELLO", 0},
        {"", "", 0},
        {"abc", "ABD", -1},
        {"abc", "ab", 1},
        {"A", "_", 1},             // 'a' (0x61) after '_' (0x5F), as _stricmp folds to lower case
        {"\xC3\xA9", "\xC3\x89", 1}, // bytes above 0x7F are not folded
        {"\xFF", "a", 1},          // compared as unsigned bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(sign(platform::text::compareAsciiNoCase(c.a, c.b)), c.expected);
    }
}

TEST(AsciiCaseCompareTest, CountedFormStopsAfterCountOrAtTheTerminator)
{
    // The first 6 characters are equal ignoring case, while the 8th differs: 1 against 0.
    EXPECT_EQ(platform::text::compareAsciiNoCase("HTTP/1.1", "http/1.0", 6), 0);
    EXPECT_NE(platform::text::compareAsciiNoCase("HTTP/1.1", "http/1.0", 8), 0);
    // A count past the terminators stops at them, and a count of 0 compares nothing and answers
    // equal.
    EXPECT_EQ(platform::text::compareAsciiNoCase("ab", "AB", 10), 0);
    EXPECT_EQ(platform::text::compareAsciiNoCase("x", "y", 0), 0);
}

} // namespace
