/*
 * Checks toLowerAscii and toUpperAscii, which change a zero-terminated UTF-16 string in place and
 * return the pointer they were given.
 */
#include "platform/text/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::text::toLowerAscii;
using platform::text::toUpperAscii;

TEST(AsciiCaseTest, ChangesOnlyAsciiLetters)
{
    // Accented letters, the characters around A-Z/a-z and surrogates stay as they are.
    std::u16string text = u"AZaz@[`{09 \u00C9\u00E9\u0130\U0001F600";
    // The return value is the same buffer, so text itself holds the result.
    EXPECT_EQ(toLowerAscii(text.data()), text.data());
    EXPECT_EQ(text, u"azaz@[`{09 \u00C9\u00E9\u0130\U0001F600");
    EXPECT_EQ(toUpperAscii(text.data()), text.data());
    EXPECT_EQ(text, u"AZAZ@[`{09 \u00C9\u00E9\u0130\U0001F600");
}

TEST(AsciiCaseTest, StopsAtTerminatorAndAcceptsNull)
{
    char16_t text[] = {u'A', 0, u'B', 0};
    toLowerAscii(text);
    EXPECT_EQ(text[0], u'a');
    // Conversion stops at the first zero unit, so the B after it is untouched.
    EXPECT_EQ(text[2], u'B');
    EXPECT_EQ(toLowerAscii(nullptr), nullptr);
    EXPECT_EQ(toUpperAscii(nullptr), nullptr);
}

} // namespace
