/*
 * Checks that crtErrorText gives the C-locale message for a run-time error number, and "Unknown
 * error" for numbers it has no text for, including negative ones.
 */
#include "platform/text/CrtErrorText.h"

#include <gtest/gtest.h>

namespace {

using platform::text::crtErrorText;

TEST(CrtErrorTextTest, WindowsRunTimeNumbersGiveTheirCLocaleTexts)
{
    struct Case
    {
        int number;
        const char16_t* text;
    };
    // 15, 35, 2001 and -1 lie among or around mapped numbers, yet each must give the fallback
    // text.
    for (const Case& c : {Case{2, u"No such file or directory"}, Case{13, u"Permission denied"},
                          Case{34, u"Numerical result out of range"},
                          Case{36, u"Resource deadlock avoided"},
                          Case{38, u"File name too long"}, Case{40, u"Function not implemented"},
                          Case{41, u"Directory not empty"},
                          Case{42, u"Invalid or incomplete multibyte or wide character"},
                          Case{80, u"String truncated"}, Case{15, u"Unknown error"},
                          Case{35, u"Unknown error"}, Case{2001, u"Unknown error"},
                          Case{-1, u"Unknown error"}}) {
        EXPECT_EQ(crtErrorText(c.number), c.text) << c.number;
    }
}

} // namespace
