// The QvString members that convert from and to 8-bit texts.
#include <gtest/gtest.h>

#include <string>

#include "runtime/Shared/Strings/QvAsciiString.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvUTF8String.h"
#include "tests/support/RecordingAllocator.h"

namespace {

std::u16string textOf(const QvString& text)
{
    // Built from the pointer and getLength() rather than from the terminator.
    return std::u16string(text.getText(), text.getLength());
}

TEST(QvStringNarrowTextTest, AssignUTF8DecodesWithinTheByteCount)
{
    struct Case
    {
        const char* bytes;
        int32 byteCount;
        std::u16string expected;
    };
    // A count of -1 reads up to the terminator. A count that ends inside a multi-byte form turns
    // the partial form into U+FFFD, while a count that ends between forms just stops. A four-byte
    // form becomes a surrogate pair, and an invalid two-byte form becomes a single U+FFFD.
    const Case cases[] = {
        {"caf\xC3\xA9", -1, u"caf\u00E9"},
        {"caf\xC3\xA9", 4, u"caf\uFFFD"}, // the count cuts the form
        {"caf\xC3\xA9", 3, u"caf"},
        {"\xF0\x9F\x98\x80", -1, u"\xD83D\xDE00"},
        {"\xC0\x80x", -1, u"\uFFFDx"},
        {"", -1, u""},
        {"abc", 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " / " << c.byteCount);
        // Each case starts from existing content to show that assignUTF8 replaces it.
        QvString text(u"previous content");
        ASSERT_TRUE(text.assignUTF8(c.bytes, c.byteCount).succeeded());
        EXPECT_EQ(textOf(text), c.expected);
    }

    QvString kept(u"kept");
    // A null input fails with eNullPointer and leaves the previous content in place.
    EXPECT_EQ(kept.assignUTF8(nullptr).getCode(), QvError::eNullPointer);
    EXPECT_EQ(kept.assignAscii(nullptr).getCode(), QvError::eNullPointer);
    EXPECT_EQ(textOf(kept), u"kept");
}

TEST(QvStringNarrowTextTest, AssignUTF8RefillsABufferThatHoldsTheResult)
{
    // Three bytes a character: the buffer made for the first text is smaller than
    // the byte count of the next ones, yet holds what they decode to.
    std::string first;
    std::string second;
    for (int round = 0; round < 40; ++round) {
        first += "\xE6\x8E\xA5";
        second += "\xE7\xA2\xBA";
    }
    QvString text;
    ASSERT_TRUE(text.assignUTF8(first.data(), static_cast<int32>(first.size())).succeeded());
    // After the first text, the capacity is below the 120 bytes of the second text but holds its
    // 40 characters. The second assignment therefore keeps the same buffer.
    const uint32 capacity = text.getCapacity();
    ASSERT_LT(capacity, second.size());
    ASSERT_TRUE(text.assignUTF8(second.data(), static_cast<int32>(second.size())).succeeded());
    EXPECT_EQ(textOf(text), std::u16string(40, u'\u78BA'));
    EXPECT_EQ(text.getCapacity(), capacity);

    // Stray continuation bytes may make more characters than the buffer holds: the
    // string then grows as before.
    const std::string stray(std::size_t{capacity} + 4, '\x80');
    // The whole run of stray bytes collapses into one U+FFFD between "a" and "b".
    ASSERT_TRUE(text.assignUTF8(("a" + stray + "b").data(), static_cast<int32>(stray.size() + 2)).succeeded());
    EXPECT_EQ(textOf(text), u"a\uFFFDb");
    // Capacity ASCII letters, one two-byte form and one stray byte decode to capacity + 2
    // characters, which is more than the buffer holds.
    const std::string manyStrays = std::string(capacity, 'x') + "\xC2\x80\x80";
    ASSERT_TRUE(text.assignUTF8(manyStrays.data(), static_cast<int32>(manyStrays.size())).succeeded());
    EXPECT_EQ(textOf(text), std::u16string(capacity, u'x') + u"\u0080\uFFFD");
}

TEST(QvStringNarrowTextTest, AnsiTextsAreUTF8)
{
    QvString text;
    // assignAscii decodes its bytes as UTF-8, not as a single-byte code page.
    ASSERT_TRUE(text.assignAscii("J\xC3\xB6rg").succeeded());
    EXPECT_EQ(textOf(text), u"J\u00F6rg");
}

TEST(QvStringNarrowTextTest, ConstructorsTakeTheNarrowSecureFlag)
{
    QvAsciiString ansi("na\xC3\xAFve");
    ansi.setSecure(true);
    // The secure flag is copied from the narrow source; the plain UTF-8 source below yields a
    // plain string.
    const QvString fromAnsi(ansi);
    EXPECT_EQ(textOf(fromAnsi), u"na\u00EFve");
    EXPECT_TRUE(fromAnsi.isSecure());

    const QvUTF8String utf8("\xE2\x82\xAC 5");
    const QvString fromUTF8(utf8);
    EXPECT_EQ(textOf(fromUTF8), u"\u20AC 5");
    EXPECT_FALSE(fromUTF8.isSecure());

    EXPECT_EQ(textOf(QvString("plain \xC3\xA9")), u"plain \u00E9");
    // A null char pointer gives an empty string rather than a failure.
    EXPECT_EQ(textOf(QvString(static_cast<const char*>(nullptr))), u"");
}

TEST(QvStringNarrowTextTest, ToUTF8WritesWholeCharactersOrMeasures)
{
    // Byte counts: "a" takes 1, U+00E9 takes 2, the surrogate pair takes 4, and the lone trailing
    // surrogate is written as U+FFFD in 3. That makes 10 bytes, or 11 with a terminator.
    const QvString text(u"a\u00E9\xD83D\xDE00\xDC00");
    uint32 count = 0;
    char buffer[16];

    // When true, the last argument adds a terminator and includes it in the count.
    ASSERT_TRUE(text.toUTF8(buffer, sizeof buffer, &count, true).succeeded());
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(std::string(buffer), "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");

    // Six bytes hold "a", the two-byte form and the terminator (4 bytes in all). Output stops at a
    // whole character rather than splitting the 4-byte form.
    ASSERT_TRUE(text.toUTF8(buffer, 6, &count, true).succeeded()); // the 4-byte form does not fit
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer), "a\xC3\xA9");

    ASSERT_TRUE(text.toUTF8(buffer, 3, &count, false).succeeded());
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buffer, 3), "a\xC3\xA9");

    // With no room, the call returns eNoMemory but still reports the full size needed, so a caller
    // can measure first. Without a count pointer the call is a bad parameter.
    EXPECT_EQ(text.toUTF8(nullptr, 0, &count, true).getCode(), QvError::eNoMemory);
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(text.toUTF8(buffer, 0, &count, false).getCode(), QvError::eNoMemory);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(text.toUTF8(nullptr, 0, nullptr, true).getCode(), QvError::eBadParameter);
    // utf8Length gives the same two sizes without a buffer.
    EXPECT_EQ(text.utf8Length(true), 11u);
    EXPECT_EQ(text.utf8Length(false), 10u);
    EXPECT_EQ(QvString().utf8Length(false), 0u);
}

TEST(QvStringNarrowTextTest, SecureStringWipesTheBufferItOutgrows)
{
    qvtest::RecordingAllocator allocator;
    {
        QvString secret(&allocator);
        secret.setSecure(true);
        ASSERT_TRUE(secret.assignUTF8("short secret").succeeded());
        ASSERT_TRUE(secret.assignUTF8("a much longer secret that needs a bigger buffer than before").succeeded());
        EXPECT_EQ(textOf(secret), u"a much longer secret that needs a bigger buffer than before");
    }
    // Two blocks were freed: the one outgrown by the longer text and the final one at destruction.
    // Both must be all zero.
    ASSERT_EQ(allocator.freedBlocks().size(), 2u);
    for (const auto& freed : allocator.freedBlocks()) EXPECT_TRUE(qvtest::isAllZero(freed));
}

} // namespace
