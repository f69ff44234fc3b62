/*
 * Tests QvAsciiString's searching, case-insensitive compare, substrings, integer parsing and
 * printf-style formatting, including the error records logged for bad indexes and null pointers.
 * Searches return an int32 offset, or -1 when nothing is found. The secure flag must carry into
 * substrings and keep the text out of error messages. For format, a positive maximum sizes the
 * allocation to maximum plus one, -1 reuses the current allocation, and arguments may point into
 * the string's own text.
 */
#include "runtime/Shared/Strings/QvAsciiString.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/QvTestLog.h"

namespace qv_ascii_string_test {
namespace {

// Length comes from the byte count rather than a search for a terminator.
std::string textOf(const QvNarrowStringBase& text)
{
    return std::string(text.getText(), static_cast<std::size_t>(text.getNumBytes()));
}

std::u16string messageOf(const QvResult& result)
{
    return std::u16string(result.getMessage());
}

TEST(QvAsciiStringTest, FindAndItsChecks)
{
    const QvAsciiString text("GET /index.html HTTP/1.1");
    struct Case
    {
        const char* search;
        int32 start;
        int32 expected;
    };
    // In "GET /index.html HTTP/1.1", "/" searched from 5 skips the slash at 4 and finds the one at
    // 20. An empty search returns its start (3). "1" at 23, the last index, still matches.
    const Case cases[] = {
        {"GET", 0, 0}, {"HTTP", 0, 16}, {"/", 5, 20}, {"missing", 0, -1}, {"", 3, 3}, {"1", 23, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(text.find(c.search, c.start), c.expected);
    }
    EXPECT_EQ(text.find(QvAsciiString("index"), 0), 5);

    QvTestLog log;
    // A start equal to the length (24) is refused as out of bounds, as is -1. These two calls give
    // the bounds records; the two null searches give the null-pointer records.
    EXPECT_EQ(text.find("GET", text.getNumBytes()), -1);
    EXPECT_EQ(text.find("GET", -1), -1);
    EXPECT_EQ(text.find(nullptr, 0), -1);
    EXPECT_EQ(text.findFirstOf(nullptr, 0), -1);
    // One error record per refused call, in call order.
    ASSERT_EQ(log.records().size(), 4u);
    EXPECT_EQ(log.records()[0].level, 3);
    EXPECT_EQ(log.records()[0].message.rfind(u"Bounds check failed in find, qvasciistring.cpp:", 0), 0u);
    EXPECT_EQ(log.count(u"Bounds check failed in "), 2u);
    EXPECT_EQ(log.count(u"NULL pointer in "), 2u);
}

TEST(QvAsciiStringTest, FindFirstOfAndNotOf)
{
    const QvAsciiString text("  key = value");
    EXPECT_EQ(text.findFirstNotOf(" ", 0), 2);
    EXPECT_EQ(text.findFirstOf("= ", 2), 5);
    EXPECT_EQ(text.findFirstOf("=", 0), 6);
    EXPECT_EQ(text.findFirstOf("qz", 0), -1);
    // An empty set matches nothing: findFirstNotOf returns the start itself, and findFirstOf
    // returns -1.
    EXPECT_EQ(text.findFirstNotOf("", 4), 4);
    EXPECT_EQ(text.findFirstOf("", 0), -1);
}

TEST(QvAsciiStringTest, CompareNoCase)
{
    const QvAsciiString text("Keep-Alive");
    struct Case
    {
        const char* other;
        int32 count;
        int32 expected;
    };
    // Case is ignored. "keep" is a prefix, so the longer text is greater. A count of 4 compares
    // only "KEEP". "Keep-Alive" is greater than "close" because k sorts after c.
    const Case cases[] = {
        {"keep-alive", -1, QvStatus::eEqualTo}, {"KEEP-ALIVE", -1, QvStatus::eEqualTo},
        {"keep-alivf", -1, QvStatus::eLessThan}, {"keep", -1, QvStatus::eGreaterThan},
        {"KEEPER", 4, QvStatus::eEqualTo},      {"close", -1, QvStatus::eGreaterThan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(text.compareNoCase(c.other, c.count).getCode(), c.expected);
    }
    EXPECT_EQ(text.compareNoCase(nullptr).getCode(), QvError::eNullPointer);
}

TEST(QvAsciiStringTest, Substr)
{
    QvAsciiString text("abcdef");
    // Set before substr, so every part checks that the flag is copied, including the empty ones.
    text.setSecure(true);
    struct Case
    {
        int32 start;
        int32 count;
        const char* expected;
    };
    // A count past the end is clipped, so (4, 100) gives "ef". A start at the end gives empty; a
    // start past the end (9) or negative (-1) also gives empty.
    const Case cases[] = {{0, -1, "abcdef"}, {2, 3, "cde"}, {4, 100, "ef"}, {6, 1, ""}, {9, -1, ""}, {-1, 2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.count);
        const QvAsciiString part = text.substr(c.start, c.count);
        EXPECT_EQ(textOf(part), c.expected);
        EXPECT_TRUE(part.isSecure());
    }
}

TEST(QvAsciiStringTest, ToInt32WritesTheValueOnlyOnSuccess)
{
    struct Case
    {
        const char* text;
        int32 radix;
        int32 code;
        int32 value;
    };
    // value starts at 99, so the failing rows show it untouched. A leading space is skipped and
    // parsing stops at the first non-digit. Radix 16 also accepts an "0x" prefix. A value above
    // INT32_MAX is a format error, not a wrap.
    const Case cases[] = {
        {" 42abc", 10, QvError::eNoError, 42},
        {"-17", 10, QvError::eNoError, -17},
        {"ff", 16, QvError::eNoError, 255},
        {"0x1F", 16, QvError::eNoError, 31},
        {"abc", 10, QvError::eBadFormat, 99},
        {"", 10, QvError::eBadFormat, 99},
        {"2147483648", 10, QvError::eBadFormat, 99}, // beyond int32: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32 value = 99;
        const QvResult result = QvAsciiString(c.text).toInt32(value, c.radix);
        EXPECT_EQ(result.getCode(), c.code);
        EXPECT_EQ(value, c.value);
    }

    int32 value = 0;
    // The input bytes are the UTF-8 form of é, and the message shows them decoded to that
    // character.
    const QvResult letters = QvAsciiString("caf\xC3\xA9").toInt32(value);
    EXPECT_EQ(messageOf(letters).rfind(u"String \"caf\u00E9\" not a number in toInt32, qvasciistring.cpp:", 0), 0u);
    const QvResult radix = QvAsciiString("1").toInt32(value, 1);
    EXPECT_EQ(radix.getCode(), QvError::eBadParameter);
    EXPECT_EQ(messageOf(radix).rfind(u"Radix 1 in ", 0), 0u);

    // The secure flag keeps the string's own text out of the error message.
    QvAsciiString secret("hunter2");
    secret.setSecure(true);
    EXPECT_EQ(messageOf(secret.toInt32(value)).find(u"hunter2"), std::u16string::npos);
}

TEST(QvAsciiStringTest, FormatSizesTheBufferToTheMaximum)
{
    QvAsciiString text;
    // -1 means "use the current allocation". A new empty string has no room, so even "5" does not
    // fit.
    const QvResult noRoom = text.format(-1, "%d", 5);
    EXPECT_EQ(noRoom.getCode(), QvError::eSomeError);
    EXPECT_EQ(messageOf(noRoom).rfind(u"Not enough room in ", 0), 0u);
    EXPECT_EQ(text.format(0, "%d", 5).getCode(), QvError::eSomeError);

    // %S inserts 16-bit text as UTF-8, so é takes two bytes. The output is 15 bytes and
    // getNumChars also reports 15. The allocation is the maximum 20 plus a terminator.
    ASSERT_EQ(text.format(20, "%s %u %S", "CONNECT", 443u, u"h\u00E9").getCode(), QvError::eNoError);
    EXPECT_EQ(textOf(text), "CONNECT 443 h\xC3\xA9");
    EXPECT_EQ(text.getNumBytesAllocated(), 21u);
    EXPECT_EQ(text.getNumChars(), 15);

    EXPECT_EQ(text.format(-1, "%s", "fits in twenty").getCode(), QvError::eNoError); // keeps the allocation
    EXPECT_EQ(text.getNumBytesAllocated(), 21u);

    // A maximum of 4 keeps "trun", reports eTruncated and shrinks the allocation to 5.
    EXPECT_EQ(text.format(4, "%s", "truncated").getCode(), QvStatus::eTruncated);
    EXPECT_EQ(textOf(text), "trun");
    EXPECT_EQ(text.getNumBytesAllocated(), 5u);

    EXPECT_EQ(text.format(4, nullptr).getCode(), QvError::eNullPointer);
    // The string's own text is refused as the format, though it is accepted as an argument.
    EXPECT_EQ(text.format(4, text.getText()).getCode(), QvError::eBadParameter);
}

// Arguments that point into the string being formatted: its own text is read whole
// before the output replaces it, when the buffer is kept and when it is made anew.
TEST(QvAsciiStringTest, FormatReadsArgumentsFromItsOwnText)
{
    QvAsciiString text("abc");
    ASSERT_EQ(text.format(20, "<%s>", text.getText()).getCode(), QvError::eNoError);
    EXPECT_EQ(textOf(text), "<abc>");
    ASSERT_EQ(text.format(-1, "<%s>", text.getText()).getCode(), QvError::eNoError);
    EXPECT_EQ(textOf(text), "<<abc>>");
    // text + 2 is "abc>>" inside "<<abc>>", so the output is that, a bar, then the whole old text.
    ASSERT_EQ(text.format(-1, "%s|%s", text.getText() + 2, text.getText()).getCode(), QvError::eNoError);
    EXPECT_EQ(textOf(text), "abc>>|<<abc>>");
    // A maximum of 5 keeps the first five characters of "[abc>>|<<abc>>]".
    EXPECT_EQ(text.format(5, "[%s]", text.getText()).getCode(), QvStatus::eTruncated);
    EXPECT_EQ(textOf(text), "[abc>");
}

} // namespace

} // namespace qv_ascii_string_test

