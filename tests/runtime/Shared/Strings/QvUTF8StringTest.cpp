#include "runtime/Shared/Strings/QvUTF8String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/QvTestLog.h"

namespace qv_utf8_string_test {
namespace {

std::string textOf(const QvNarrowStringBase& text)
{
    return std::string(text.getText(), static_cast<std::size_t>(text.getNumBytes()));
}

// "a", e acute, U+1F600, "b": 1 + 2 + 4 + 1 bytes, 1 + 1 + 2 + 1 UTF-16 units.
const char* const kMixed = "a\xC3\xA9\xF0\x9F\x98\x80" "b";

TEST(QvUTF8StringTest, ByteCountsNeverCutACharacter)
{
    struct Case
    {
        int32 charCount;
        int32 byteLimit;
        bool terminate;
        int32 expected;
    };
    const Case cases[] = {
        {-1, -1, false, 8}, {-1, -1, true, 9}, // the terminator counts once the text ends
        {2, -1, false, 3},  {3, -1, false, 7}, {1, -1, true, 1}, // all steps taken: no terminator
        {-1, 2, false, 1},  {-1, 3, false, 3}, {-1, 6, false, 3}, {-1, 7, false, 7},
        {-1, 3, true, 3},   // no room left for a terminator within 3 bytes
        {-1, 4, true, 4},   // stopped before the 4-byte form, room for the terminator
        {-1, 0, false, 0},  {0, -1, true, 0},
    };
    const QvUTF8String kind;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.charCount << ", " << c.byteLimit << ", " << c.terminate);
        int32 limit = c.byteLimit;
        ASSERT_TRUE(kind.byteCountFor(kMixed, c.charCount, limit, c.terminate).succeeded());
        EXPECT_EQ(limit, c.expected);
    }
    int32 limit = -1;
    EXPECT_EQ(kind.byteCountFor(nullptr, -1, limit, false).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(kind.countChars(kMixed, 8), 5);
}

TEST(QvUTF8StringTest, ByteLimitIsNeverReadPast)
{
    // Only the first two bytes belong to the text: the lead byte at the limit is
    // not stepped over and the bytes after the limit are never read.
    const char bytes[] = {'a', 'b', '\xC3', '\xA9', 0};
    const QvUTF8String text(bytes, -1, 3);
    EXPECT_EQ(textOf(text), "ab");
    const QvUTF8String characters(kMixed, 2);
    EXPECT_EQ(textOf(characters), "a\xC3\xA9");
    EXPECT_EQ(characters.getNumChars(), 2);
}

TEST(QvUTF8StringTest, SetNumBytesAllocatedKeepsWholeCharacters)
{
    QvUTF8String text("a\xC3\xA9");
    ASSERT_TRUE(text.setNumBytesAllocated(3, 0).succeeded());
    EXPECT_EQ(text.getNumBytesAllocated(), 4u); // grown to keep e acute whole
    EXPECT_EQ(textOf(text), "a\xC3\xA9");

    ASSERT_TRUE(text.setNumBytesAllocated(2, 0).succeeded());
    EXPECT_EQ(text.getNumBytesAllocated(), 2u);
    EXPECT_EQ(textOf(text), "a");
    EXPECT_EQ(text.getNumChars(), 1);

    QvUTF8String emoji("\xF0\x9F\x98\x80z");
    ASSERT_TRUE(emoji.setNumBytesAllocated(3, 0).succeeded());
    EXPECT_EQ(textOf(emoji), "\xF0\x9F\x98\x80");
    EXPECT_EQ(emoji.getNumBytesAllocated(), 5u);

    ASSERT_TRUE(emoji.setNumBytesAllocated(16, 0).succeeded()); // growing keeps everything
    EXPECT_EQ(emoji.getNumBytesAllocated(), 16u);
    EXPECT_EQ(textOf(emoji), "\xF0\x9F\x98\x80");
}

TEST(QvUTF8StringTest, SetNumBytesAllocatedReportsAZeroInsideTheText)
{
    QvUTF8String text;
    char* buffer = text.getWritableBuffer(6);
    std::memcpy(buffer, "ab\0de", 6);
    text.setLength(5); // a zero inside the used bytes
    QvTestLog log;
    ASSERT_TRUE(text.setNumBytesAllocated(3, 0).succeeded());
    EXPECT_EQ(log.count(u"QvUTF8String::setNumBytesAllocated - internal consistency BAD - found NULL prior to "
                        u"_numBytesUsed"),
              1u);
    EXPECT_EQ(text.getNumBytesAllocated(), 3u);
    EXPECT_EQ(textOf(text), "ab");
}

} // namespace

} // namespace qv_utf8_string_test

