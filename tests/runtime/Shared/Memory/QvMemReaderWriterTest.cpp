/*
 * Tests the big-endian stream reader and writer over memory blocks. A writer writes at a cursor
 * into a QvMemBlock or a growable QvMemStore, and a reader walks a range of the same bytes, which
 * may be a window. Each case writes through one of them, checks the raw bytes with bytesOf, then
 * reads them back or probes the bounds. Failed reads and writes answer QvError::eEnd and leave the
 * cursor where it was, except skip, which moves to the window end. A writer limit sizes the block
 * when the writer is built, and shared-pointer readers keep their block alive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/QvTestLog.h"

namespace qv_mem_reader_writer_test {
namespace {

// Copies the block's logical bytes so results compare as vectors; a null data pointer gives an
// empty vector instead of building one from a null range.
std::vector<uint8> bytesOf(const QvMemBlock& block)
{
    const uint8* data = block.getData();
    return data != nullptr ? std::vector<uint8>(data, data + block.getSize()) : std::vector<uint8>();
}

TEST(QvMemReaderWriterTest, IntegersAreBigEndianAndPeekingLeavesTheCursor)
{
    QvMemStore store;
    QvMemWriter writer(store);
    ASSERT_EQ(writer.writeUInt32(0x01020304), QvError::eNoError);
    ASSERT_EQ(writer.writeByte(0xAB), QvError::eNoError);
    ASSERT_EQ(writer.writeUInt16(0x0506), QvError::eNoError);
    ASSERT_EQ(writer.writeUInt64(0x1122334455667788ull), QvError::eNoError);
    // Each integer is stored most significant byte first, so 0x01020304 becomes 1, 2, 3, 4, and
    // the four values are simply concatenated into 15 bytes with no padding.
    EXPECT_EQ(bytesOf(store), (std::vector<uint8>{1, 2, 3, 4, 0xAB, 5, 6, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                                  0x77, 0x88}));

    QvMemReader reader(store);
    uint32 value32 = 0;
    // The false argument peeks: the value is read but the cursor stays at 0, so the next call
    // reads the same four bytes again.
    ASSERT_EQ(reader.readUInt32(&value32, false), QvError::eNoError);
    EXPECT_EQ(value32, 0x01020304u);
    EXPECT_EQ(reader.getPosition(), 0u);
    ASSERT_EQ(reader.readUInt32(&value32), QvError::eNoError);
    uint8 value8 = 0;
    uint16 value16 = 0;
    uint64 value64 = 0;
    ASSERT_EQ(reader.readByte(&value8), QvError::eNoError);
    ASSERT_EQ(reader.readUInt16(&value16), QvError::eNoError);
    ASSERT_EQ(reader.readUInt64(&value64), QvError::eNoError);
    EXPECT_EQ(value8, 0xAB);
    EXPECT_EQ(value16, 0x0506);
    EXPECT_EQ(value64, 0x1122334455667788ull);
    EXPECT_EQ(reader.getAvailable(), 0u);
    // A null destination is passed because the end check fails before any byte could be stored.
    EXPECT_EQ(reader.readByte(nullptr), QvError::eEnd);

    // Overwriting in place with the advance flag off.
    ASSERT_EQ(writer.setPosition(0), QvError::eNoError);
    // With the advance flag false the write covers offsets 0 and 1 but the cursor stays at 0;
    // overwriting inside existing data keeps the size at 15.
    ASSERT_EQ(writer.writeUInt16(0xFFFF, false), QvError::eNoError);
    EXPECT_EQ(writer.getPosition(), 0u);
    EXPECT_EQ(store.getData()[1], 0xFF);
    EXPECT_EQ(store.getSize(), 15u);
}

TEST(QvMemReaderWriterTest, StringsAreACountFollowedByUTF8)
{
    struct Case
    {
        std::u16string text;
        std::vector<uint8> encoded;
    };
    // Each case pairs UTF-16 text with its expected encoding: a 4-byte big-endian count, then
    // UTF-8 bytes. The third case has 3 UTF-16 units but a count of 6, because the count is of
    // encoded bytes.
    const Case cases[] = {
        {u"abc", {0, 0, 0, 3, 'a', 'b', 'c'}},
        {u"", {0, 0, 0, 0}},
        {u"\u00E9\xD83D\xDE00", {0, 0, 0, 6, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}},
        {u"\xD83D", {0, 0, 0, 3, 0xEF, 0xBF, 0xBD}}, // an unpaired surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.encoded));
        QvMemBlock block;
        QvMemWriter writer(block);
        ASSERT_EQ(writer.writeString(QvString(c.text.c_str())), QvError::eNoError);
        EXPECT_EQ(bytesOf(block), c.encoded);
        EXPECT_EQ(writer.getPosition(), c.encoded.size());

        QvMemReader reader(block);
        // Seeded with other text so the check proves readString replaces the contents rather than
        // appending to them.
        QvString read(u"previous");
        ASSERT_EQ(reader.readString(read), QvError::eNoError);
        EXPECT_EQ(reader.getPosition(), c.encoded.size());
        // The unpaired surrogate was written as a replacement character, so it reads back as
        // U+FFFD rather than as itself.
        const std::u16string expected = c.text == u"\xD83D" ? u"\uFFFD" : c.text;
        EXPECT_EQ(std::u16string(read.getText()), expected);
    }
}

TEST(QvMemReaderWriterTest, ReadingStringsDecodesMalformedBytesAndStaysInTheWindow)
{
    // The count 4 covers 'a', C3, 80 and the second 80; the trailing 'z' lies outside the string,
    // so the cursor ends at 4 + 4 = 8.
    const uint8 malformed[] = {0, 0, 0, 4, 'a', 0xC3, 0x80, 0x80, 'z'};
    QvMemBlock block(malformed, sizeof malformed);
    QvMemReader reader(block);
    QvString text;
    ASSERT_EQ(reader.readString(text), QvError::eNoError);
    EXPECT_EQ(std::u16string(text.getText()), u"a\u00C0\uFFFD"); // the stray 80 is one U+FFFD; 'z' is not read
    EXPECT_EQ(reader.getPosition(), 8u);

    // The count claims 9 bytes but only 2 follow, so the read fails as a whole: the cursor stays
    // at 0 and the output string is unchanged.
    const uint8 tooLong[] = {0, 0, 0, 9, 'a', 'b'};
    QvMemBlock shortBlock(tooLong, sizeof tooLong);
    QvMemReader shortReader(shortBlock);
    QvString untouched(u"kept");
    EXPECT_EQ(shortReader.readString(untouched), QvError::eEnd);
    EXPECT_EQ(shortReader.getPosition(), 0u);
    EXPECT_EQ(std::u16string(untouched.getText()), u"kept");
}

TEST(QvMemReaderWriterTest, ReadingPastTheWindowAnswersEndWithoutMoving)
{
    QvMemBlock block("0123456789", 10);
    // Start 2 and end 8 make positions 0 through 6 relative to the window, so position 0 is the
    // block's byte '2'.
    QvMemReader reader(block, 2, 8); // a 6-byte window
    EXPECT_EQ(reader.getLength(), 6u);
    uint32 value = 0;
    ASSERT_EQ(reader.readUInt32(&value), QvError::eNoError);
    EXPECT_EQ(value, 0x32333435u); // "2345"
    // Only 2 bytes remain, fewer than 4, so the read answers eEnd and the cursor stays at 4.
    EXPECT_EQ(reader.readUInt32(&value), QvError::eEnd);
    EXPECT_EQ(reader.getPosition(), 4u);
    uint8 buffer[4] = {};
    EXPECT_EQ(reader.readBytes(buffer, 3), QvError::eEnd);
    EXPECT_EQ(reader.getPosition(), 4u);

    // Unlike the reads, skip past the end moves the cursor to the window end, 6, while still
    // reporting eEnd.
    EXPECT_EQ(reader.skip(10), QvError::eEnd);
    EXPECT_EQ(reader.getPosition(), 6u);
    EXPECT_EQ(reader.setPosition(7), QvError::eEnd);
    EXPECT_EQ(reader.setPosition(6), QvError::eNoError); // the end itself is allowed
    // Window position 1 is block byte '3', so the next two bytes read are '3' and '4'.
    ASSERT_EQ(reader.setPosition(1), QvError::eNoError);
    ASSERT_EQ(reader.readBytes(buffer, 2), QvError::eNoError);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "34");

    QvMemReader emptyWindow(block, 5, 3); // an end below the start
    EXPECT_EQ(emptyWindow.getLength(), 0u);
    EXPECT_EQ(emptyWindow.readByte(buffer), QvError::eEnd);

    // A default reader has no block: reads answer eEnd and the current pointer is null.
    QvMemReader noBlock;
    EXPECT_EQ(noBlock.readByte(buffer), QvError::eEnd);
    EXPECT_EQ(noBlock.getCurrentPointer(), nullptr);

    QvMemReader beyondBlock(block, 8, 20); // a fixed end beyond the block is never read past it
    EXPECT_EQ(beyondBlock.readUInt32(&value), QvError::eEnd);
}

TEST(QvMemReaderWriterTest, WriterWithALimitGrowsAtOnceAndNeverWritesPastIt)
{
    QvMemBlock block;
    // A limit of 8 sizes the block to 8 bytes at once. Writes that would cross the limit fail with
    // eEnd and do not grow the block.
    QvMemWriter writer(block, 0, 8);
    EXPECT_EQ(block.getSize(), 8u);
    EXPECT_EQ(writer.writeUInt32(1), QvError::eNoError);
    EXPECT_EQ(writer.writeUInt32(2), QvError::eNoError);
    EXPECT_EQ(writer.writeUInt32(3), QvError::eEnd);
    // A one-character string needs 4 + 1 bytes, but the cursor is already at the limit.
    EXPECT_EQ(writer.writeString(QvString(u"x")), QvError::eEnd);
    EXPECT_EQ(writer.setPosition(9), QvError::eEnd);
    EXPECT_EQ(block.getSize(), 8u);
    EXPECT_EQ(bytesOf(block), (std::vector<uint8>{0, 0, 0, 1, 0, 0, 0, 2}));

    QvMemBlock started;
    // Start 4 with no limit: the writer begins at offset 4, and the skipped bytes read as zeros.
    QvMemWriter fromFour(started, 4);
    EXPECT_EQ(started.getSize(), 4u); // without a limit the block only reaches the start
    ASSERT_EQ(fromFour.writeByte(7), QvError::eNoError);
    EXPECT_EQ(bytesOf(started), (std::vector<uint8>{0, 0, 0, 0, 7}));

    QvMemWriter noBlock;
    // Without a block the writer answers eNotInitialized, not eEnd.
    EXPECT_EQ(noBlock.writeByte(1), QvError::eNotInitialized);
    EXPECT_EQ(noBlock.reserve(1), QvError::eNotInitialized);
}

TEST(QvMemReaderWriterTest, StoreWriterGrowsTheCapacityInSteps)
{
    auto store = std::make_shared<QvMemStore>();
    // The 1500 bytes grow the empty store to the next multiple of 1024 above the size, which is
    // 2048.
    QvMemWriter writer(store);
    const std::vector<uint8> payload(1500, 0x5A);
    ASSERT_EQ(writer.writeBytes(payload.data(), 1500), QvError::eNoError);
    EXPECT_EQ(store->getSize(), 1500u);
    EXPECT_EQ(store->getCapacity(), 2048u);

    ASSERT_EQ(writer.setPosition(1600), QvError::eNoError); // skipped bytes are zero
    EXPECT_EQ(store->getSize(), 1600u);
    EXPECT_EQ(store->getData()[1599], 0);
}

TEST(QvMemReaderWriterTest, BlocksAndCopiesBetweenBlocks)
{
    QvMemBlock target;
    QvMemWriter writer(target);
    // A block cannot be written into itself, and copying from a reader over the writer's own block
    // is refused in the same way.
    EXPECT_EQ(writer.writeBlock(target), QvError::eBadParameter);
    // writeBlock stores a 4-byte big-endian length before the bytes, the same framing writeString
    // uses.
    ASSERT_EQ(writer.writeBlock(QvMemBlock("xyz", 3)), QvError::eNoError);
    EXPECT_EQ(bytesOf(target), (std::vector<uint8>{0, 0, 0, 3, 'x', 'y', 'z'}));

    QvMemReader ownReader(target);
    EXPECT_EQ(writer.copyFrom(ownReader, 1), QvError::eBadParameter);

    QvMemBlock source("abcdef", 6);
    // An end of 0 reaches to the end of the block, so this window covers all six bytes.
    QvMemReader reader(source, 0, 0);
    ASSERT_EQ(reader.skip(2), QvError::eNoError);
    EXPECT_EQ(writer.copyFrom(reader, 5), QvError::eEnd); // only 4 left: nothing moves
    EXPECT_EQ(reader.getPosition(), 2u);
    EXPECT_EQ(writer.getPosition(), 7u);
    // Three bytes from reader position 2, 'c', 'd' and 'e', are appended at writer position 7, and
    // both cursors advance by 3.
    ASSERT_EQ(writer.copyFrom(reader, 3), QvError::eNoError);
    EXPECT_EQ(reader.getPosition(), 5u);
    EXPECT_EQ(bytesOf(target), (std::vector<uint8>{0, 0, 0, 3, 'x', 'y', 'z', 'c', 'd', 'e'}));

    QvMemBlock limited;
    // With a limit of 2, each successful one-byte copy moves both cursors by one until the writer
    // is full.
    QvMemWriter limitedWriter(limited, 0, 2);
    ASSERT_EQ(reader.setPosition(0), QvError::eNoError);
    EXPECT_EQ(limitedWriter.copyFrom(reader, 1), QvError::eNoError);
    EXPECT_EQ(limitedWriter.copyFrom(reader, 1), QvError::eNoError);
    EXPECT_EQ(limitedWriter.copyFrom(reader, 1), QvError::eEnd); // the writer is full: the reader stays
    EXPECT_EQ(reader.getPosition(), 2u);
    EXPECT_EQ(bytesOf(limited), (std::vector<uint8>{'a', 'b'}));
}

TEST(QvMemReaderWriterTest, AdvanceAfterWritingThroughThePointer)
{
    QvMemStore store(64);
    QvMemWriter writer(store);
    // reserve makes room for 4 bytes at the cursor, so the raw pointer can be written through
    // directly before advancing.
    ASSERT_EQ(writer.reserve(4), QvError::eNoError);
    std::memcpy(writer.getCurrentPointer(), "wxyz", 4);
    ASSERT_EQ(writer.advance(3, 1), QvError::eNoError); // mode 1 cuts the block at the cursor
    EXPECT_EQ(store.getSize(), 3u);
    EXPECT_EQ(bytesOf(store), (std::vector<uint8>{'w', 'x', 'y'}));

    QvTestContract contract;
    QvTestLog log;
    // Advancing past the cut end breaks a contract: under QvTestContract it throws, one assertion
    // message is logged and the cursor stays at 3.
    EXPECT_THROW(writer.advance(1), QvTestContractViolation);
    EXPECT_EQ(log.count(u"Assertion failure at "), 1u);
    EXPECT_EQ(writer.getPosition(), 3u);
}

TEST(QvMemReaderWriterTest, SharedBlocksLiveAsLongAsTheirReaders)
{
    auto block = std::make_shared<QvMemBlock>("ab", 2);
    QvMemReader reader(block);
    QvMemReader copy = reader;
    // Dropping the local shared pointer leaves the readers as the only owners, so the bytes stay
    // readable.
    block.reset();
    uint8 value = 0;
    ASSERT_EQ(copy.readByte(&value), QvError::eNoError);
    EXPECT_EQ(value, 'a');
    EXPECT_EQ(reader.getPosition(), 0u); // copies move independently
    EXPECT_TRUE(copy.usesBlock(*reader.getBlock()));

    QvMemWriter writer;
    auto target = std::make_shared<QvMemBlock>();
    // attach with start 2 and limit 0 grows the target only up to the start, like the unlimited
    // constructor, and reports the position relative to that start as 0.
    ASSERT_EQ(writer.attach(target, 2, 0), QvError::eNoError);
    EXPECT_EQ(target->getSize(), 2u);
    EXPECT_EQ(writer.getPosition(), 0u);
}

TEST(QvMemReaderWriterTest, WritingBytesOfTheOwnBlockSurvivesItsGrowth)
{
    QvMemBlock block("abcd", 4);
    QvMemWriter writer(block);
    // The source is the block's own data, and writing 4 more bytes at offset 4 grows the block;
    // the result shows that the original four bytes still arrive.
    ASSERT_EQ(writer.setPosition(4), QvError::eNoError);
    ASSERT_EQ(writer.writeBytes(block.getData(), 4), QvError::eNoError); // the buffer is replaced meanwhile
    EXPECT_EQ(bytesOf(block), (std::vector<uint8>{'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}));
}

} // namespace

} // namespace qv_mem_reader_writer_test

