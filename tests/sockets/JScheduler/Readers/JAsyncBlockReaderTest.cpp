/*
 * Exercises the block reader, which hands a memory block out as a series of buffers of a fixed
 * chunk size. Each buffer can start with reserved room, where a caller later writes a prefix in
 * front of the data. The tests drive it through setData, reservePrefix, start and stop, readNext,
 * unread and rewind. They check chunk lengths, data offsets and the limits on reservations and
 * chunk sizes, and that the secure flag and cached data travel with the reader. Helpers build
 * blocks and predictable byte patterns and read a reader to its end.
 */
#include "sockets/JScheduler/Readers/JAsyncBlockReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jscheduler {
namespace j_async_block_reader_test {
namespace {

QvMemBlock blockOf(const std::string& text)
{
    return QvMemBlock(text.data(), static_cast<uint32>(text.size()));
}

// Takes only the data part, getLength bytes from getData; reserved room and uncommitted prefixes
// are left out.
std::string dataOf(const JAsyncBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getLength());
}

bool messageHas(const QvResult& result, const std::u16string& text)
{
    return std::u16string(result.getMessage()).find(text) != std::u16string::npos;
}

// Repeats a to z, so a byte read from the wrong offset shows as a mismatch; index 27, for example,
// holds b.
std::string patternOf(uint32 size)
{
    std::string text(size, '\0');
    for (uint32 index = 0; index < size; ++index) text[index] = static_cast<char>('a' + index % 26);
    return text;
}

// Reads until the end: the data lengths of the buffers, and all their bytes.
std::vector<uint32> readAll(IAsyncSourceReader& reader, std::string& bytes)
{
    std::vector<uint32> lengths;
    std::shared_ptr<JAsyncBuffer> buffer;
    QvResult result;
    // Stops at the first result that is not a success; anything but eEnd is reported as a failure,
    // though the lengths gathered so far are still returned.
    while ((result = reader.readNext(buffer)).succeeded()) {
        lengths.push_back(buffer->getLength());
        bytes += dataOf(*buffer);
    }
    EXPECT_EQ(QvError::eEnd, result.getCode());
    return lengths;
}

TEST(JAsyncBlockReaderTest, HandsOutTheBodyInChunksThenEnds)
{
    const std::string body = patternOf(10000);
    JAsyncBlockReader reader;
    ASSERT_TRUE(reader.setData(blockOf(body), 4096).succeeded());
    uint64 size = 0;
    ASSERT_TRUE(reader.getSize(size).succeeded());
    EXPECT_EQ(10000u, size);

    std::string bytes;
    // 10000 bytes at 4096 per chunk give two full chunks, and 10000 - 8192 = 1808 bytes are left
    // for the last one.
    EXPECT_EQ((std::vector<uint32>{4096, 4096, 1808}), readAll(reader, bytes));
    EXPECT_EQ(body, bytes);
    std::shared_ptr<JAsyncBuffer> buffer;
    // Reading past the end keeps answering eEnd.
    EXPECT_EQ(QvError::eEnd, reader.readNext(buffer).getCode());
}

TEST(JAsyncBlockReaderTest, ReservedRoomStaysInFrontOfTheDataOfEveryBuffer)
{
    const std::string body = patternOf(5000);
    JAsyncBlockReader reader;
    ASSERT_TRUE(reader.setData(blockOf(body), 4096).succeeded());
    // Reservations add up: 10 + 6 gives 16 bytes of room in front of each buffer's data.
    ASSERT_TRUE(reader.reservePrefix(10).succeeded());
    ASSERT_TRUE(reader.reservePrefix(6).succeeded());

    std::shared_ptr<JAsyncBuffer> first;
    ASSERT_TRUE(reader.readNext(first).succeeded());
    // Prefix room and data together fill the chunk size.
    EXPECT_EQ(16u, first->getDataStart());
    EXPECT_EQ(4080u, first->getLength());
    EXPECT_EQ(4096u, first->getStore().getSize());
    EXPECT_EQ(body.substr(0, 4080), dataOf(*first));

    const std::string chunkLine = "FF0\r\n";
    // 5 + 11 bytes fill the 16 bytes of room exactly, so the one extra byte is refused; the prefix
    // added last lands in front of the earlier one.
    ASSERT_TRUE(first->addPrefix(chunkLine.data(), 5).succeeded());
    ASSERT_TRUE(first->addPrefix("0123456789A", 11).succeeded());
    EXPECT_EQ(QvError::eTooLong, first->addPrefix("x", 1).getCode());
    first->commitPrefix();
    EXPECT_EQ("0123456789A" + chunkLine + body.substr(0, 4080), dataOf(*first));

    std::shared_ptr<JAsyncBuffer> last;
    // 5000 - 4080 leaves 920 bytes for the last chunk, which still gets the full 16 bytes of room.
    ASSERT_TRUE(reader.readNext(last).succeeded());
    EXPECT_EQ(16u, last->getDataStart());
    EXPECT_EQ(920u, last->getLength());
    EXPECT_EQ(body.substr(4080), dataOf(*last));
    EXPECT_TRUE(last->addPrefix("0123456789ABCDEF", 16).succeeded());
}

TEST(JAsyncBlockReaderTest, PrefixReservationLimits)
{
    JAsyncBlockReader reader;
    ASSERT_TRUE(reader.setData(blockOf("body"), 4096).succeeded());

    // A reservation as large as the chunk size would leave no byte for data.
    const QvResult tooLarge = reader.reservePrefix(4096);
    EXPECT_EQ(QvError::eTooLong, tooLarge.getCode());
    EXPECT_TRUE(messageHas(tooLarge, u"Attempted to reserve prefix larger than the buffer size"));
    ASSERT_TRUE(reader.reservePrefix(4000).succeeded());
    // Together with what is reserved already.
    EXPECT_EQ(QvError::eTooLong, reader.reservePrefix(96).getCode());

    // Once started, the reader refuses new reservations until it is stopped.
    ASSERT_TRUE(reader.start(7, {}).succeeded());
    const QvResult active = reader.reservePrefix(1);
    EXPECT_EQ(QvError::eBadState, active.getCode());
    EXPECT_TRUE(messageHas(active, u"Reader already active"));
    reader.stop();
    // This reservation of 1 brings the total to 4001, exactly the chunk size tried next.
    EXPECT_TRUE(reader.reservePrefix(1).succeeded());

    // A chunk size that leaves no room for data is refused.
    EXPECT_EQ(QvError::eBadParameter, reader.setData(blockOf("body"), 4001).getCode());
    JAsyncBlockReader fresh;
    // A chunk size of 0 is refused even with nothing reserved.
    EXPECT_EQ(QvError::eBadParameter, fresh.setData(blockOf("body"), 0).getCode());
}

TEST(JAsyncBlockReaderTest, UnreadStartAndRewindGoBack)
{
    JAsyncBlockReader reader;
    // Chunks of 3 split the 8 bytes into abc, def and gh.
    ASSERT_TRUE(reader.setData(blockOf("abcdefgh"), 3).succeeded());

    std::shared_ptr<JAsyncBuffer> buffer;
    ASSERT_TRUE(reader.readNext(buffer).succeeded());
    ASSERT_TRUE(reader.readNext(buffer).succeeded());
    EXPECT_EQ("def", dataOf(*buffer));
    // unread hands the buffer back, so the next read repeats def instead of moving on to gh.
    reader.unread(buffer);
    ASSERT_TRUE(reader.readNext(buffer).succeeded());
    EXPECT_EQ("def", dataOf(*buffer));

    ASSERT_TRUE(reader.rewind().succeeded());
    std::string bytes;
    readAll(reader, bytes);
    EXPECT_EQ("abcdefgh", bytes);

    // Starting again after the end also goes back to the first chunk.
    ASSERT_TRUE(reader.start(1, {}).succeeded());
    ASSERT_TRUE(reader.readNext(buffer).succeeded());
    EXPECT_EQ("abc", dataOf(*buffer));
}

// A buffer whose prefix went into its data, by any of the three ways, gives back
// only its body bytes: the next read delivers that chunk again, no more.
TEST(JAsyncBlockReaderTest, UnreadAfterACommittedPrefixGivesBackTheBodyBytesOnly)
{
    // Each combination reads the second chunk, so a wrong offset would show bytes from another
    // chunk; a prefix length of 0 checks an empty prefix, and 16 fills the room.
    enum class Commit { Prefix, Consume, Normalize };
    constexpr uint32 kRoom = 16;
    // 16 bytes of room leave 4080 bytes of body in each 4096-byte chunk.
    constexpr uint32 kBodyPerChunk = 4096 - kRoom;
    const std::string body = patternOf(10000);
    for (const uint32 prefixLength : {0u, 1u, 5u, 16u}) {
        for (const Commit commit : {Commit::Prefix, Commit::Consume, Commit::Normalize}) {
            // The trace names the prefix length and the commit way as 0, 1 or 2 in the enum's
            // order, so a failure tells which of the twelve cases broke.
            SCOPED_TRACE("prefix " + std::to_string(prefixLength) + ", commit " +
                         std::to_string(static_cast<int>(commit)));
            JAsyncBlockReader reader;
            ASSERT_TRUE(reader.setData(blockOf(body), 4096).succeeded());
            ASSERT_TRUE(reader.reservePrefix(kRoom).succeeded());
            ASSERT_TRUE(reader.start(1, {}).succeeded());
            std::shared_ptr<JAsyncBuffer> buffer;
            ASSERT_TRUE(reader.readNext(buffer).succeeded());
            ASSERT_TRUE(reader.readNext(buffer).succeeded());

            const std::string prefix(prefixLength, '#');
            ASSERT_TRUE(buffer->addPrefix(prefix.data(), prefixLength).succeeded());
            if (commit == Commit::Prefix) buffer->commitPrefix();
            if (commit == Commit::Consume) buffer->consume(0);
            if (commit == Commit::Normalize) buffer->normalize();
            // Whichever way was used, the prefix now counts as data: with a prefix of 5 the length
            // is 4085.
            ASSERT_EQ(kBodyPerChunk + prefixLength, buffer->getLength());

            reader.unread(buffer);
            ASSERT_TRUE(reader.readNext(buffer).succeeded());
            // The chunk read again is body bytes 4080 to 8159, without the prefix that went into
            // its data.
            EXPECT_EQ(body.substr(kBodyPerChunk, kBodyPerChunk), dataOf(*buffer));
        }
    }
}

TEST(JAsyncBlockReaderTest, EmptyBodyEndsAtOnce)
{
    JAsyncBlockReader reader;
    ASSERT_TRUE(reader.setData(QvMemBlock(), 16).succeeded());
    std::shared_ptr<JAsyncBuffer> buffer;
    // With no data at all, the first read ends and leaves the buffer pointer null.
    EXPECT_EQ(QvError::eEnd, reader.readNext(buffer).getCode());
    EXPECT_EQ(nullptr, buffer);
}

TEST(JAsyncBlockReaderTest, SecretBodyGivesSecureBuffers)
{
    QvMemBlock secret = blockOf("password=hunter2");
    secret.setSecure(true);
    JAsyncBlockReader reader;
    // The secret is split into 8-byte chunks, and each buffer's store carries the secure flag.
    ASSERT_TRUE(reader.setData(secret, 8).succeeded());
    std::shared_ptr<JAsyncBuffer> buffer;
    ASSERT_TRUE(reader.readNext(buffer).succeeded());
    EXPECT_TRUE(buffer->getStore().isSecure());

    // Loading a plain block into the same reader gives buffers without the flag again.
    ASSERT_TRUE(reader.setData(blockOf("plain"), 8).succeeded());
    ASSERT_TRUE(reader.readNext(buffer).succeeded());
    EXPECT_FALSE(buffer->getStore().isSecure());
}

TEST(JAsyncBlockReaderTest, CachedDataIsKeptWithTheReader)
{
    JAsyncBlockReader reader;
    QvMemStore out;
    // Nothing has been cached yet, so the lookup answers eNotFound.
    EXPECT_EQ(QvError::eNotFound, reader.getCachedData(out).getCode());

    QvMemBlock cached = blockOf("cached");
    cached.setSecure(true);
    // Both the bytes and the secure flag come back from the reader.
    ASSERT_TRUE(reader.setCachedData(cached).succeeded());
    ASSERT_TRUE(reader.getCachedData(out).succeeded());
    EXPECT_EQ("cached", std::string(reinterpret_cast<const char*>(out.getData()), out.getSize()));
    EXPECT_TRUE(out.isSecure());
}

} // namespace
} // namespace j_async_block_reader_test
} // namespace sockets::jscheduler
