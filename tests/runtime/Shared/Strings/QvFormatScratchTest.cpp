#include "runtime/Shared/Strings/QvFormatScratch.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace {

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
            if (code == QvError::eNoError) {
                EXPECT_EQ(textOf(direct), text + u"-42");
            }
        }
    }
}

TEST(QvWideFormatScratchTest, RefusesWhatTheGrowingFormatterRefuses)
{
    QvWideFormatScratch scratch(false);
    EXPECT_EQ(directFormat(scratch, 0, u"x"), QvError::eBadParameter);
    EXPECT_EQ(directFormat(scratch, 100, nullptr), QvError::eBadParameter);
    EXPECT_EQ(scratch.length(), 0u);
}

} // namespace
