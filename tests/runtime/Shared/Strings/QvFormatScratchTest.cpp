/*
 * Checks QvWideFormatScratch::format against QvCRTStrings::formatGrowing, which starts at
 * kFirstSize. The two must return the same code, length and text over many output lengths and
 * limits, and must refuse the same bad input. The helpers turn variadic arguments into a va_list,
 * as a real caller would. The last test checks that mayHoldZeroUnit is set exactly when the output
 * contains a zero unit.
 */
#include "runtime/Shared/Strings/QvFormatScratch.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace {

// Each call starts and ends its own va_list, so the compared formatter gets fresh arguments.
int32 directFormat(QvWideFormatScratch& scratch, uint32 limit, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32 code = scratch.format(limit, format, args);
    va_end(args);
    return code;
}

int32 growingFormat(QvWideFormatScratch& scratch, uint32 limit, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    // This is the reference result that the scratch must reproduce.
    const int32 code = QvCRTStrings::formatGrowing(&scratch, QvWideFormatScratch::kFirstSize, limit, format, args);
    va_end(args);
    return code;
}

std::u16string textOf(const QvWideFormatScratch& scratch)
{
    return scratch.text() != nullptr ? std::u16string(scratch.text(), scratch.length()) : u"<none>";
}

TEST(QvWideFormatScratchTest, FormatsWhatTheGrowingFormatterFormats)
{
    // Outputs around the stack buffer's size, against limits around it.
    for (const uint32 textLength : {0u, 1u, 250u, 251u, 252u, 253u, 300u, 1000u}) {
        std::u16string text;
        for (uint32 index = 0; index < textLength; ++index) text += static_cast<char16_t>(u'a' + index % 26);
        for (const uint32 limit : {1u, 2u, 100u, 255u, 256u, 257u, 258u, 65534u}) {
            QvWideFormatScratch direct(false);
            QvWideFormatScratch growing(true);
            // "%s-%d" also shows that a later attempt reads the arguments afresh.
            const int32 code = directFormat(direct, limit, u"%s-%d", text.c_str(), 42);
            EXPECT_EQ(code, growingFormat(growing, limit, u"%s-%d", text.c_str(), 42)) << textLength << "/" << limit;
            EXPECT_EQ(direct.length(), growing.length()) << textLength << "/" << limit;
            EXPECT_EQ(textOf(direct), textOf(growing)) << textLength << "/" << limit;
            // The expected text is checked only on success. On failure, only agreement with the
            // reference counts.
            if (code == QvError::eNoError) {
                EXPECT_EQ(textOf(direct), text + u"-42");
            }
        }
    }
}

TEST(QvWideFormatScratchTest, RefusesWhatTheGrowingFormatterRefuses)
{
    QvWideFormatScratch scratch(false);
    // A limit of 0 and a null format both give eBadParameter and leave the length at 0.
    EXPECT_EQ(directFormat(scratch, 0, u"x"), QvError::eBadParameter);
    EXPECT_EQ(directFormat(scratch, 100, nullptr), QvError::eBadParameter);
    EXPECT_EQ(scratch.length(), 0u);
}

TEST(QvWideFormatScratchTest, OnlyACharacterOfZeroMayLeaveAZeroUnit)
{
    // The log call cuts a message at its first zero unit and looks for one only when
    // the scratch says there may be one.
    const std::u16string longText(300, u'x');
    struct Case
    {
        const char* name;
        bool zero;
        int32 (*run)(QvWideFormatScratch&, const QvChar*);
    };
    // Zero units come from %c or %C with 0, including the padded form. In the last case, a
    // 300-unit text comes before the zero.
    const Case cases[] = {
        {"texts and numbers", false,
         [](QvWideFormatScratch& s, const QvChar*) { return directFormat(s, 100, u"%s %d %hs", u"text", 7, "n"); }},
        {"wide zero", true, [](QvWideFormatScratch& s, const QvChar*) { return directFormat(s, 100, u"a%cb", 0); }},
        {"narrow zero", true, [](QvWideFormatScratch& s, const QvChar*) { return directFormat(s, 100, u"a%Cb", 0); }},
        {"padded zero", true, [](QvWideFormatScratch& s, const QvChar*) { return directFormat(s, 100, u"a%-3cb", 0); }},
        {"other characters", false,
         [](QvWideFormatScratch& s, const QvChar*) { return directFormat(s, 100, u"a%cb%C", u'x', 'y'); }},
        {"zero after a retry", true,
         [](QvWideFormatScratch& s, const QvChar* text) { return directFormat(s, 1000, u"%s%c", text, 0); }},
    };
    for (const Case& test : cases) {
        QvWideFormatScratch scratch(false);
        EXPECT_EQ(test.run(scratch, longText.c_str()), QvError::eNoError) << test.name;
        // The flag and the real presence of a zero unit must agree in both directions.
        EXPECT_EQ(scratch.mayHoldZeroUnit(), test.zero) << test.name;
        EXPECT_EQ(textOf(scratch).find(u'\0') != std::u16string::npos, test.zero) << test.name;
    }
}

} // namespace
