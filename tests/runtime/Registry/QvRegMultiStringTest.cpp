/*
 * Checks QvRegMultiString's round trip between a list of UTF-16 strings and its byte form, in
 * which every item ends in a zero code unit and one more zero unit ends the list. Each case writes
 * the list with get() into a buffer of getByteSize() bytes and parses the same bytes back with
 * setFromBytes(). Further tests cover undersized and oversized buffers and malformed input, which
 * must fail without touching the list.
 */
#include "runtime/Registry/QvRegMultiString.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/QvTestLog.h"

namespace {

// Lays out each UTF-16 code unit as two bytes, low byte first; u'a' gives 0x61, 0x00 and 0xE9
// gives 0xE9, 0x00.
std::vector<uint8> bytesOf(std::initializer_list<char16_t> units)
{
    std::vector<uint8> bytes;
    for (char16_t unit : units) {
        bytes.push_back(static_cast<uint8>(unit & 0xFF));
        bytes.push_back(static_cast<uint8>(unit >> 8));
    }
    return bytes;
}

TEST(QvRegMultiStringTest, ByteFormEndsEveryItemAndTheList)
{
    const struct
    {
        QvRegMultiString list;
        std::vector<uint8> bytes;
    } cases[] = {
        {{}, bytesOf({0})},
        {{u"a", u"b"}, bytesOf({u'a', 0, u'b', 0, 0})},
        {{u""}, bytesOf({0, 0})},
        {{u"a", u""}, bytesOf({u'a', 0, 0, 0})},
        {{u"\u00e9t\u00e9", u"x"}, bytesOf({0xE9, u't', 0xE9, 0, u'x', 0, 0})},
    };
    for (const auto& test : cases) {
        ASSERT_EQ(test.list.getByteSize(), test.bytes.size());
        // Filled with 0xCC so that any byte get() leaves unwritten shows up as a mismatch.
        std::vector<uint8> written(test.bytes.size(), 0xCC);
        EXPECT_EQ(test.list.get(written.data(), static_cast<uint32>(written.size())).getCode(), QvError::eNoError);
        EXPECT_EQ(written, test.bytes);

        // Starts non-empty so the check proves that setFromBytes replaces the items rather than
        // appending to them.
        QvRegMultiString parsed{u"stale"};
        EXPECT_EQ(parsed.setFromBytes(test.bytes.data(), static_cast<uint32>(test.bytes.size())).getCode(),
                  QvError::eNoError);
        // Two zero bytes are the empty list; [""] reads back as [""] from four.
        EXPECT_TRUE(parsed == test.list);
    }
}

TEST(QvRegMultiStringTest, GetChecksTheBufferSize)
{
    const QvRegMultiString list{u"ab"};
    uint8 buffer[16] = {};
    // "ab" needs 8 bytes (a, b, the item terminator and the list terminator), so 7 fails the size
    // check; 16 passes but logs the shortfall at level 0.
    EXPECT_EQ(list.get(buffer, 7).getCode(), QvError::ePreconditionFailed);

    QvTestLog log;
    EXPECT_EQ(list.get(buffer, 16).getCode(), QvError::eNoError);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, 0);
    EXPECT_EQ(log.records()[0].message,
              u"QvRegMultiString::get() - Byte count copied does not match bytes allocated (8 of 16 bytes).");
}

TEST(QvRegMultiStringTest, MalformedBytesAreRefusedAndLeaveTheList)
{
    const struct
    {
        std::vector<uint8> bytes;
        int32 code;
    } cases[] = {
        {{}, QvError::eBadFormat},
        {{1, 0}, QvError::eBadFormat},
        {{0, 0, 0}, QvError::eBadFormat},
        {{u'a', 0, 0, 0, 1, 0}, QvError::eBadFormat},
        {{u'a', 0, 0, 0, 0}, QvError::eNoError},      // odd size ending in four zero bytes
        {bytesOf({u'a', 0, u'b', 0}), QvError::eBadFormat},  // the list's own terminator missing
    };
    for (const auto& test : cases) {
        QvRegMultiString list{u"kept"};
        const uint8 none = 0;
        // An empty vector's data() may be null; a real address keeps these cases on the format
        // checks and away from the null-pointer check further down.
        const uint8* bytes = test.bytes.empty() ? &none : test.bytes.data();
        EXPECT_EQ(list.setFromBytes(bytes, static_cast<uint32>(test.bytes.size())).getCode(), test.code);
        if (test.code != QvError::eNoError) {
            EXPECT_TRUE(list == QvRegMultiString{u"kept"});
        }
    }
    QvRegMultiString list;
    EXPECT_EQ(list.setFromBytes(nullptr, 4).getCode(), QvError::eNullPointer);

    const std::vector<uint8> oddSize{u'a', 0, 0, 0, 0};
    // Five bytes: the odd trailing byte is left over and the list reads as ["a"].
    list.setFromBytes(oddSize.data(), 5);
    EXPECT_TRUE(list == QvRegMultiString{u"a"});
}

} // namespace
