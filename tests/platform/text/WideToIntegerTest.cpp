/*
 * Table-driven checks that the wideToInt32, wideToUInt32, wideToInt64 and wideToUInt64 parsers
 * read char16_t text by strtol and strtoul rules. They cover leading whitespace and sign, prefix
 * detection for radix 0, where *end lands, clamping with the out-of-range flag, and null text or
 * omitted outputs.
 */
#include "platform/text/WideToInteger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace {

using namespace platform::text;

// One wideToInt32 case: the input, its radix, the expected value, how far *end must move, and
// whether the range flag must come back set.
struct ParseCase
{
    const char16_t* text;
    int radix;
    std::int64_t value;
    int used;  // characters consumed; 0 means *end == text
    bool outOfRange;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"';
    for (const char16_t* unit = c.text; *unit != 0; ++unit) {
        if (*unit >= 0x20 && *unit < 0x7F) *os << static_cast<char>(*unit);
        else *os << "\\u" << std::hex << static_cast<unsigned>(*unit) << std::dec;
    }
    *os << "\" radix " << c.radix;
}

class WideToInt32Test : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WideToInt32Test, FollowsStrtolRules)
{
    const ParseCase& c = GetParam();
    const char16_t* end = nullptr;
    // Primed to the opposite of the expected flag, so a parser that never writes the flag fails
    // the case.
    bool outOfRange = !c.outOfRange;
    EXPECT_EQ(wideToInt32(c.text, &end, c.radix, &outOfRange), c.value);
    // A failed parse must leave end at the start of the text, not after the whitespace or sign it
    // skipped, as "  -" and "- 5" show.
    EXPECT_EQ(end - c.text, c.used);
    EXPECT_EQ(outOfRange, c.outOfRange);
}

// Worked cases: "018" with radix 0 is octal, so parsing stops at the 8 with value 1 after two
// units; "0xg" keeps only the 0; "zZ" in radix 36 is 35*36+35 = 1295; an overflowing run still
// consumes all 23 of its digits before clamping.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideToInt32Test,
    ::testing::Values(ParseCase{u" 42abc", 10, 42, 3, false},
                      ParseCase{u"\t\n\v\f\r -17", 10, -17, 9, false},
                      ParseCase{u"+8", 10, 8, 2, false},
                      ParseCase{u"abc", 10, 0, 0, false},
                      ParseCase{u"", 10, 0, 0, false},
                      ParseCase{u"  -", 10, 0, 0, false},
                      ParseCase{u"- 5", 10, 0, 0, false},
                      ParseCase{u"0x1F", 0, 31, 4, false},
                      ParseCase{u"0X1f", 16, 31, 4, false},
                      ParseCase{u"1f", 16, 31, 2, false},
                      ParseCase{u"017", 0, 15, 3, false},
                      ParseCase{u"018", 0, 1, 2, false},
                      ParseCase{u"0xg", 0, 0, 1, false},   // prefix without a hex digit
                      ParseCase{u"0x", 16, 0, 1, false},
                      ParseCase{u"zZ", 36, 35 * 36 + 35, 2, false},
                      ParseCase{u"1012", 2, 5, 3, false},
                      ParseCase{u"2147483647", 10, 2147483647, 10, false},
                      ParseCase{u"-2147483648", 10, INT32_MIN, 11, false},
                      ParseCase{u"2147483648", 10, INT32_MAX, 10, true},
                      ParseCase{u"-2147483649", 10, INT32_MIN, 11, true},
                      ParseCase{u"99999999999999999999999x", 10, INT32_MAX, 23, true},
                      ParseCase{u"\u0661", 10, 0, 0, false},  // only ASCII digits count
                      ParseCase{u"12", 1, 0, 0, false},        // invalid radix
                      ParseCase{u"12", 37, 0, 0, false},
                      ParseCase{u"12", -1, 0, 0, false}));

// The unsigned forms negate in unsigned arithmetic, so "-1" is 0xFFFFFFFF and "-2" in 64 bits is
// UINT64_MAX - 1 with no flag, while any magnitude above the maximum clamps to it and sets the
// flag.
TEST(WideToIntegerTest, UnsignedFormsNegateAndClamp)
{
    const char16_t* end = nullptr;
    bool outOfRange = true;
    EXPECT_EQ(wideToUInt32(u"-1", &end, 10, &outOfRange), 0xFFFFFFFFu);
    EXPECT_FALSE(outOfRange);
    EXPECT_EQ(wideToUInt32(u"4294967295", &end, 10, &outOfRange), 0xFFFFFFFFu);
    EXPECT_FALSE(outOfRange);
    EXPECT_EQ(wideToUInt32(u"4294967296", &end, 10, &outOfRange), 0xFFFFFFFFu);
    EXPECT_TRUE(outOfRange);
    // Out of range wins over the sign, as strtoul has it.
    EXPECT_EQ(wideToUInt32(u"-4294967296", &end, 10, &outOfRange), 0xFFFFFFFFu);
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(wideToUInt64(u"0xFFFFFFFFFFFFFFFF", &end, 0, &outOfRange), UINT64_MAX);
    EXPECT_FALSE(outOfRange);
    EXPECT_EQ(wideToUInt64(u"18446744073709551616", &end, 10, &outOfRange), UINT64_MAX);
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(wideToUInt64(u"-2", &end, 10, &outOfRange), UINT64_MAX - 1);
    EXPECT_FALSE(outOfRange);
}

// Each signed limit is accepted exactly, and one past it on either side clamps to that limit with
// the flag set.
TEST(WideToIntegerTest, SixtyFourBitSignedLimits)
{
    const char16_t* end = nullptr;
    bool outOfRange = true;
    EXPECT_EQ(wideToInt64(u"-9223372036854775808", &end, 10, &outOfRange), INT64_MIN);
    EXPECT_FALSE(outOfRange);
    EXPECT_EQ(wideToInt64(u"9223372036854775807", &end, 10, &outOfRange), INT64_MAX);
    EXPECT_FALSE(outOfRange);
    EXPECT_EQ(wideToInt64(u"9223372036854775808", &end, 10, &outOfRange), INT64_MAX);
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(wideToInt64(u"-9223372036854775809", &end, 10, &outOfRange), INT64_MIN);
    EXPECT_TRUE(outOfRange);
    // 2^32 fits the 64-bit form but not the 32-bit one.
    EXPECT_EQ(wideToInt64(u"4294967296", nullptr, 10), 4294967296LL);
}

TEST(WideToIntegerTest, NullTextAndOptionalOutputs)
{
    // A non-null sentinel shows that a null text really writes null to *end.
    const char16_t* end = u"sentinel";
    bool outOfRange = true;
    EXPECT_EQ(wideToInt32(nullptr, &end, 10, &outOfRange), 0);
    EXPECT_EQ(end, nullptr);
    EXPECT_FALSE(outOfRange);
    // Neither end nor the range flag is required; "77" in octal is 7*8+7 = 63.
    EXPECT_EQ(wideToUInt64(u"77", nullptr, 8), 63u);
}

} // namespace
