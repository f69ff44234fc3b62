/*
 * Checks narrowToInt32 against strtol rules on bytes. Leading white space is skipped, a sign and a
 * 0x prefix in radix 16 are accepted, and the end pointer stops after the last digit. Out-of-range
 * values are clamped and raise the flag.
 */
#include "platform/text/NarrowToInteger.h"

#include <gtest/gtest.h>

namespace {

TEST(NarrowToIntegerTest, StrtolRulesOverBytes)
{
    struct Case
    {
        const char* text;
        int radix;
        std::int32_t value;
        int used;
        bool outOfRange;
    };
    // A text with no digits parses to 0 with nothing used. 2147483648 is one past the int32_t
    // maximum and clamps to it, -2147483649 clamps to the minimum, and in both the end still
    // passes all the digits.
    const Case cases[] = {
        {" 42abc", 10, 42, 3, false},
        {"\t-17", 10, -17, 4, false},
        {"0x1F", 16, 31, 4, false},
        {"777", 8, 511, 3, false},
        {"abc", 10, 0, 0, false},
        {"", 10, 0, 0, false},
        {"2147483648", 10, 2147483647, 10, true},
        {"-2147483649", 10, -2147483647 - 1, 11, true},
        {"12\xC3\xA9", 10, 12, 2, false}, // a UTF-8 letter ends the number
        {"\xC2\xA0" "5", 10, 0, 0, false}, // a no-break space is not white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        bool outOfRange = false;
        EXPECT_EQ(platform::text::narrowToInt32(c.text, &end, c.radix, &outOfRange), c.value);
        // used counts bytes from the start of the text to where parsing stopped, for example 3 for
        // " 42abc": one space and two digits.
        EXPECT_EQ(end - c.text, c.used);
        EXPECT_EQ(outOfRange, c.outOfRange);
    }
    // A null text answers 0, with no end pointer and no range flag.
    EXPECT_EQ(platform::text::narrowToInt32(nullptr, nullptr, 10), 0);
}

} // namespace
