/*
 * Tests QvBase64 between bytes and 16-bit text. encode starts from a string holding old content,
 * and the decode cases start from a block of stale bytes, so every case also shows that the output
 * is replaced. Covered are standard padding, line breaks only between full lines, line lengths
 * rounded up, characters skipped while decoding, stopping at padding, a single leftover value,
 * pointer-range forms with their checks, and a round trip of all 256 byte values.
 */
#include "runtime/Shared/Strings/QvBase64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

std::u16string encode(const std::string& bytes, uint32 lineLength = 0)
{
    QvString out(u"old content");
    const auto* data = reinterpret_cast<const uint8*>(bytes.data());
    const QvResult result = QvBase64::encode(out, data, static_cast<uint32>(bytes.size()), lineLength);
    EXPECT_EQ(result.getCode(), QvError::eNoError);
    return std::u16string(out.getText());
}

std::string bytesOf(const QvMemBlock& block)
{
    return std::string(reinterpret_cast<const char*>(block.getData()), block.getSize());
}

TEST(QvBase64Test, EncodesWithStandardPadding)
{
    struct Case
    {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"", u""},
        {"f", u"Zg=="},
        {"fo", u"Zm8="},
        {"foo", u"Zm9v"},
        {"foob", u"Zm9vYg=="},
        {"fooba", u"Zm9vYmE="},
        {"foobar", u"Zm9vYmFy"},
        {std::string("\x00\xFF\xFE", 3), u"AP/+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(encode(c.bytes), c.text);
    }
}

TEST(QvBase64Test, LineBreaksFollowFullLinesOnly)
{
    // 57 bytes encode to exactly 76 characters, one full line, and no break follows a final full
    // line.
    const std::u16string line57 = encode(std::string(57, 'x'), 76);
    EXPECT_EQ(line57.size(), 76u);
    EXPECT_EQ(line57.find(u"\r\n"), std::u16string::npos);

    // 58 bytes need 80 characters: 76, then CR LF, then "eA==" for the one leftover byte, 82 units
    // in all.
    const std::u16string line58 = encode(std::string(58, 'x'), 76);
    ASSERT_EQ(line58.size(), 82u);
    EXPECT_EQ(line58.substr(76, 2), u"\r\n");
    EXPECT_EQ(line58.substr(78), u"eA==");

    // A line length of 10 is used as 12: 18 bytes give 24 characters in two lines.
    const std::u16string rounded = encode(std::string(18, 'x'), 10);
    EXPECT_EQ(rounded.size(), 26u);
    EXPECT_EQ(rounded.find(u"\r\n"), 12u);
}

TEST(QvBase64Test, EncodingRejectsBadRanges)
{
    QvString out;
    const uint8 bytes[2] = {1, 2};
    // Null begin and end are reported as null pointers before the order of the range is looked at.
    EXPECT_EQ(QvBase64::encode(out, nullptr, nullptr, 0).getCode(), QvError::eNullPointer);
    // An end before the begin fails as a precondition.
    const QvResult reversed = QvBase64::encode(out, bytes + 2, bytes, 0);
    EXPECT_EQ(reversed.getCode(), QvError::ePreconditionFailed);
    EXPECT_NE(std::u16string(reversed.getMessage()).find(u"Error returned at "), std::u16string::npos);
}

TEST(QvBase64Test, DecodingSkipsForeignCharactersStopsAtPaddingAndReportsADanglingValue)
{
    struct Case
    {
        std::u16string text;
        std::string bytes;
        int32 code;
    };
    const Case cases[] = {
        {u"", "", QvError::eNoError},
        {u"Zm9vYmFy", "foobar", QvError::eNoError},
        {u"Zm9v\r\nYmFy", "foobar", QvError::eNoError},
        {u"Zm\r\n9v", "foo", QvError::eNoError},       // a break inside a group
        {u" Z m 9 v\t", "foo", QvError::eNoError},
        {u"Zg==Zm9v", "f", QvError::eNoError},         // nothing after the padding counts
        {u"Zm9vY", "foo", QvError::eBadParameter},     // one value left over
        {u"Zm9vYg", "foob", QvError::eNoError},        // two values: one byte
        {u"Zm9vYmE", "fooba", QvError::eNoError},      // three values: two bytes
        {u"Zm9v\u00E9\u2028Yg", "foob", QvError::eNoError}, // codes above 127 are skipped
        {u"AP/+", std::string("\x00\xFF\xFE", 3), QvError::eNoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Filled with stale bytes, so every row checks that decode replaces them. On the
        // eBadParameter row the three whole groups still come out.
        QvMemBlock block("stale", 5);
        const QvResult result = QvBase64::decode(block, QvString(c.text.c_str()));
        EXPECT_EQ(result.getCode(), c.code);
        EXPECT_EQ(bytesOf(block), c.bytes);
    }
}

TEST(QvBase64Test, DecodingFormsAndBadRanges)
{
    const QvChar* text = u"Zm9vYmFy";
    QvMemStore store;
    // A count of 4 decodes only "Zm9v"; -1 reads to the terminator.
    ASSERT_TRUE(QvBase64::decode(store, text, 4).succeeded());
    EXPECT_EQ(bytesOf(store), "foo");
    ASSERT_TRUE(QvBase64::decode(store, text, -1).succeeded());
    EXPECT_EQ(bytesOf(store), "foobar");
    ASSERT_TRUE(QvBase64::decode(store, text + 4, text + 8).succeeded());
    EXPECT_EQ(bytesOf(store), "bar");

    EXPECT_EQ(QvBase64::decode(store, nullptr, 3).getCode(), QvError::eNullPointer);
    EXPECT_EQ(QvBase64::decode(store, text + 4, text).getCode(), QvError::ePreconditionFailed);
}

TEST(QvBase64Test, RoundTripOfEveryByteValue)
{
    std::string all;
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<char>(value));
    // A line length of 4 breaks after every group. 256 bytes encode to 344 characters, so 900
    // never breaks.
    for (uint32 lineLength : {0u, 4u, 76u, 900u}) {
        SCOPED_TRACE(lineLength);
        QvMemBlock block;
        ASSERT_TRUE(QvBase64::decode(block, QvString(encode(all, lineLength).c_str())).succeeded());
        EXPECT_EQ(bytesOf(block), all);
    }
}

} // namespace
