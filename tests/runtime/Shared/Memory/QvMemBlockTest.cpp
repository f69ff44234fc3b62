/*
 * Tests QvMemBlock: the inline byte for empty and one-byte blocks that have no allocator, resizing
 * through an allocator, allocation failure, wiping of secure buffers, writes that grow the block,
 * searching, ordering, hex and Base64 text, and copying. qvtest::RecordingAllocator counts
 * allocations and live blocks and keeps the contents of freed buffers so they can be checked for
 * zeros. QvTestLog captures the records logged during a step.
 */
#include "runtime/Shared/Memory/QvMemBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/RecordingAllocator.h"
#include "tests/support/QvTestLog.h"

namespace qv_mem_block_test {
namespace {

// A null data pointer gives an empty vector, as for an allocator-backed block before anything is
// allocated.
std::vector<uint8> bytesOf(const QvMemBlock& block)
{
    const uint8* data = block.getData();
    return data != nullptr ? std::vector<uint8>(data, data + block.getSize()) : std::vector<uint8>();
}

std::vector<uint8> bytes(const std::string& text)
{
    return std::vector<uint8>(text.begin(), text.end());
}

// True when the data pointer lies within the block object's own bytes, that is, in the inline
// byte.
bool isInsideObject(const QvMemBlock& block)
{
    const auto* object = reinterpret_cast<const uint8*>(&block);
    return block.getData() >= object && block.getData() < object + sizeof block;
}

// Without an allocator, sizes 0 and 1 stay inline and three bytes move out. resize(1) goes back
// inline and keeps the 'x'.
TEST(QvMemBlockTest, EmptyAndOneByteBlocksUseTheInlineByteWithoutAnAllocator)
{
    QvMemBlock block;
    EXPECT_EQ(block.getSize(), 0u);
    EXPECT_TRUE(isInsideObject(block));

    ASSERT_EQ(block.resize(1), QvError::eNoError);
    EXPECT_TRUE(isInsideObject(block));
    EXPECT_EQ(bytesOf(block), std::vector<uint8>{0});

    ASSERT_TRUE(block.setData("xyz", 3).succeeded());
    EXPECT_FALSE(isInsideObject(block));
    ASSERT_EQ(block.resize(1), QvError::eNoError); // back to the inline byte, first byte kept
    EXPECT_TRUE(isInsideObject(block));
    EXPECT_EQ(bytesOf(block), bytes("x"));
}

// setData(3), resize(5), resize(2) and resize(1) each allocate, which gives 4 allocations with
// only the newest live; resize(0) frees that last one.
TEST(QvMemBlockTest, ResizeKeepsLeadingBytesZeroesNewOnesAndAlwaysReallocates)
{
    qvtest::RecordingAllocator allocator;
    QvMemBlock block(&allocator);
    EXPECT_EQ(block.getData(), nullptr);

    ASSERT_TRUE(block.setData("abc", 3).succeeded());
    ASSERT_EQ(block.resize(5), QvError::eNoError);
    EXPECT_EQ(bytesOf(block), bytes(std::string("abc\0\0", 5)));
    ASSERT_EQ(block.resize(2), QvError::eNoError);
    EXPECT_EQ(bytesOf(block), bytes("ab"));
    ASSERT_EQ(block.resize(1), QvError::eNoError); // with an allocator even one byte is allocated
    EXPECT_EQ(bytesOf(block), bytes("a"));
    EXPECT_EQ(allocator.allocationCount(), 4u);
    EXPECT_EQ(allocator.liveCount(), 1u);

    ASSERT_EQ(block.resize(0), QvError::eNoError);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(QvMemBlockTest, FailedResizeLogsAnAssertionAndLeavesTheBlock)
{
    qvtest::RecordingAllocator allocator;
    QvMemBlock block(&allocator);
    ASSERT_TRUE(block.setData("abc", 3).succeeded());
    // From here every allocation fails.
    allocator.setFailing(true);

    QvTestLog log;
    // The block keeps "abc". The log holds a level-6 assertion with its location and a line giving
    // the requested size.
    EXPECT_EQ(block.resize(10), QvError::eNoMemory);
    EXPECT_EQ(bytesOf(block), bytes("abc"));
    ASSERT_FALSE(log.records().empty()); // the assertion line, then the call-stack report
    EXPECT_EQ(log.records()[0].level, 6);
    EXPECT_EQ(log.records()[0].message.rfind(u"Assertion failure at resize, qvmemblock.cpp:", 0), 0u);
    EXPECT_EQ(log.count(u". QvMemBlock - resize allocation failed, size = 10"), 1u);

    // Writing 4 bytes at offset 2 needs 6 bytes, more than the 3 the block holds, so the growth
    // fails with eNoMemory and a message carrying its location.
    const QvResult written = block.write("defg", 4, 2);
    EXPECT_EQ(written.getCode(), QvError::eNoMemory);
    EXPECT_NE(std::u16string(written.getMessage()).find(u"Error returned at "), std::u16string::npos);
}

// Three buffers are freed: the "secret" buffer at resize, then at scope end the 20-byte buffer and
// the copy's buffer. The copy keeps the secure flag, and every freed buffer must be all zeros.
TEST(QvMemBlockTest, SecureBuffersAreZeroedBeforeRelease)
{
    qvtest::RecordingAllocator allocator;
    {
        QvMemBlock block(&allocator);
        block.setSecure(true);
        ASSERT_TRUE(block.setData("secret", 6).succeeded());
        ASSERT_EQ(block.resize(20), QvError::eNoError); // the old buffer is wiped
        QvMemBlock copy(block, &allocator);
        EXPECT_TRUE(copy.isSecure());
    }
    ASSERT_EQ(allocator.freedBlocks().size(), 3u);
    for (const auto& freed : allocator.freedBlocks()) EXPECT_TRUE(qvtest::isAllZero(freed));
}

// Writing at offset 6 into 4 bytes pads offsets 4 and 5 with zeros, giving 8 bytes.
TEST(QvMemBlockTest, WriteGrowsWithZerosAndAcceptsItsOwnBytes)
{
    QvMemBlock block("abcd", 4);
    ASSERT_TRUE(block.write("xy", 2, 6).succeeded());
    EXPECT_EQ(bytesOf(block), bytes(std::string("abcd\0\0xy", 8)));

    // The source lies in the buffer that the growth replaces.
    ASSERT_TRUE(block.write(block.getData(), 4, 6).succeeded());
    EXPECT_EQ(bytesOf(block), bytes(std::string("abcd\0\0abcd", 10)));

    // setData also accepts its own bytes: offset 6 onward gives "abc".
    ASSERT_TRUE(block.setData(block.getData() + 6, 3).succeeded());
    EXPECT_EQ(bytesOf(block), bytes("abc"));

    // A null source with a nonzero length gives eNullPointer.
    EXPECT_EQ(block.write(nullptr, 1, 0).getCode(), QvError::eNullPointer);
}

TEST(QvMemBlockTest, Find)
{
    const QvMemBlock block("abcabc", 6);
    struct Case
    {
        const char* run;
        uint32 length;
        uint32 start;
        int32 expected;
    };
    // In "abcabc": "abc" from 1 is found at 3; "bc" from 5 would run past the end; "c" from 5 is
    // found at 5. An empty run, a null run, a run longer than the block or a start at the end all
    // give -1.
    const Case cases[] = {
        {"abc", 3, 0, 0},  {"abc", 3, 1, 3}, {"bc", 2, 5, -1}, {"c", 1, 5, 5},
        {"abcabca", 7, 0, -1}, // longer than the block
        {"a", 1, 6, -1},        // start at the end
        {"a", 0, 0, -1},        // empty run
        {nullptr, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.run ? c.run : "null") << " from " << c.start);
        EXPECT_EQ(block.find(c.run, c.length, c.start), c.expected);
    }

    const QvMemBlock needle("cab", 3);
    // With -1 the whole needle "cab" is searched and found at 2. With length 1 only 'c' is
    // searched, and from 3 it is found at 5. Length 4 exceeds the needle's 3 bytes and gives -1.
    EXPECT_EQ(block.find(needle, -1, 0), 2);
    EXPECT_EQ(block.find(needle, 1, 3), 5);
    EXPECT_EQ(block.find(needle, 4, 0), -1); // beyond the other block
}

TEST(QvMemBlockTest, EqualsAndLessThan)
{
    const QvMemBlock ab("ab", 2);
    const QvMemBlock ab2("ab", 2);
    const QvMemBlock aFF("a\xFF", 2);
    const QvMemBlock abc("abc", 3);
    const QvMemBlock empty;

    EXPECT_TRUE(ab.equals(ab2));
    EXPECT_TRUE(ab.equals(ab));
    EXPECT_FALSE(ab.equals(abc));
    EXPECT_TRUE(empty.equals(QvMemBlock()));

    // Shorter blocks sort first, so "a\xFF" precedes "abc". At equal length, bytes compare
    // unsigned, so "ab" precedes "a\xFF" because 0x62 is below 0xFF.
    EXPECT_FALSE(ab.lessThan(ab));
    EXPECT_FALSE(ab.lessThan(ab2));
    EXPECT_TRUE(ab.lessThan(abc));  // shorter first
    EXPECT_TRUE(aFF.lessThan(abc)); // whatever the bytes
    EXPECT_TRUE(ab.lessThan(aFF));  // unsigned bytes
    EXPECT_FALSE(aFF.lessThan(ab));
    EXPECT_TRUE(empty.lessThan(ab));
}

TEST(QvMemBlockTest, HexText)
{
    const uint8 raw[] = {0x00, 0xAB, 0xFF};
    QvMemBlock block(raw, 3);
    QvString text;
    ASSERT_TRUE(block.toHex(text).succeeded());
    // Hex output is uppercase, two digits per byte.
    EXPECT_EQ(std::u16string(text.getText()), u"00ABFF");

    QvMemBlock parsed;
    // Lowercase digits parse as well.
    ASSERT_TRUE(parsed.fromHex(QvString(u"00abff")).succeeded());
    EXPECT_TRUE(parsed.equals(block));

    // An odd digit count, a non-hex letter or a space each give eBadParameter and leave the parsed
    // block as it was.
    for (const QvChar* bad : {u"00a", u"0G", u"0 "}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(bad)));
        EXPECT_EQ(parsed.fromHex(QvString(bad)).getCode(), QvError::eBadParameter);
        EXPECT_TRUE(parsed.equals(block));
    }

    // An empty block gives an empty string.
    ASSERT_TRUE(QvMemBlock().toHex(text).succeeded());
    EXPECT_EQ(text.getLength(), 0u);
}

TEST(QvMemBlockTest, SecureFlagTravelsThroughTextConversions)
{
    QvMemBlock secret("pw", 2);
    secret.setSecure(true);
    QvString hex;
    QvString base64;
    ASSERT_TRUE(secret.toHex(hex).succeeded());
    ASSERT_TRUE(secret.toBase64(base64).succeeded());
    EXPECT_TRUE(hex.isSecure());
    EXPECT_TRUE(base64.isSecure());
    // The two bytes "pw" encode to "cHc=", with one padding character.
    EXPECT_EQ(std::u16string(base64.getText()), u"cHc=");

    QvMemBlock fromHex;
    QvMemBlock fromBase64;
    ASSERT_TRUE(fromHex.fromHex(hex).succeeded());
    ASSERT_TRUE(fromBase64.fromBase64(base64).succeeded());
    // The secure flag carries from the block into both strings and back from the strings into the
    // parsed blocks.
    EXPECT_TRUE(fromHex.isSecure());
    EXPECT_TRUE(fromBase64.isSecure());
    EXPECT_TRUE(fromBase64.equals(secret));

    QvMemBlock plain("x", 1);
    ASSERT_TRUE(fromHex.fromHex(QvString(u"41")).succeeded());
    // Parsing a string that is not secure makes the block not secure.
    EXPECT_FALSE(fromHex.isSecure()); // a plain text makes the block plain
}

TEST(QvMemBlockTest, CopiesTakeBytesAndSecureFlag)
{
    qvtest::RecordingAllocator allocator;
    QvMemBlock source("data", 4);
    source.setSecure(true);

    // A copy made with an explicit allocator uses that allocator and takes the bytes and the
    // secure flag.
    const QvMemBlock copy(source, &allocator);
    EXPECT_TRUE(copy.equals(source));
    EXPECT_TRUE(copy.isSecure());
    EXPECT_EQ(copy.getAllocator(), &allocator);

    QvMemBlock assigned("other bytes", 11);
    assigned = source;
    EXPECT_TRUE(assigned.equals(source));
    EXPECT_TRUE(assigned.isSecure());
    const QvMemBlock& self = assigned;
    // Self-assignment keeps the contents.
    assigned = self;
    EXPECT_TRUE(assigned.equals(source));
}

} // namespace

} // namespace qv_mem_block_test

