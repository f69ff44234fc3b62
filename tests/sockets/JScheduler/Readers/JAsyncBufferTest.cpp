/*
 * Tests the buffer that the readers hand out: a store with reserved room in front of the data,
 * where prefixes are written in front of the data and later merged into it. The fill helper sets
 * up this layout with allocate, reservePrefix, a copy through getData and setLength. The tests
 * check how addPrefix, commitPrefix, consume, normalize, clear and allocate move the data start,
 * the length and the prefix count. They also check that out-of-range lengths break a contract.
 */
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/QvTestLog.h"

namespace sockets::jscheduler {
namespace j_async_buffer_test {
namespace {

std::string dataOf(const JAsyncBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getLength());
}

bool messageHas(const QvResult& result, const std::u16string& text)
{
    return std::u16string(result.getMessage()).find(text) != std::u16string::npos;
}

// A buffer of `room` free bytes followed by the data.
void fill(JAsyncBuffer& buffer, uint32 room, const std::string& data)
{
    // A failed assert in a void helper ends only the helper, so the calling test goes on with a
    // partly filled buffer.
    ASSERT_TRUE(buffer.allocate(room + static_cast<uint32>(data.size())).succeeded());
    ASSERT_TRUE(buffer.reservePrefix(room).succeeded());
    // After the reservation getData points just past the room, so the copy lands behind it.
    std::memcpy(buffer.getData(), data.data(), data.size());
    buffer.setLength(static_cast<uint32>(data.size()));
}

TEST(JAsyncBufferTest, PrefixesStackInFrontOfTheDataLastOneFirst)
{
    JAsyncBuffer buffer;
    fill(buffer, 8, "body");
    // Prefixes stay outside the data until commitPrefix, and each one is placed in front of those
    // already written.
    ASSERT_TRUE(buffer.addPrefix("\r\n", 2).succeeded());
    ASSERT_TRUE(buffer.addPrefix("4", 1).succeeded());
    EXPECT_EQ(3u, buffer.getPrefixWritten());
    EXPECT_EQ("body", dataOf(buffer));

    buffer.commitPrefix();
    EXPECT_EQ("4\r\nbody", dataOf(buffer));
    // 8 bytes of room minus the 3 prefix bytes put the data start at 5.
    EXPECT_EQ(5u, buffer.getDataStart());
    EXPECT_EQ(0u, buffer.getPrefixWritten());
}

TEST(JAsyncBufferTest, PrefixLargerThanTheRoomLeftIsRefused)
{
    JAsyncBuffer buffer;
    fill(buffer, 4, "data");
    const QvResult tooBig = buffer.addPrefix("123456", 6);
    EXPECT_EQ(QvError::eTooLong, tooBig.getCode());
    EXPECT_TRUE(messageHas(tooBig, u"Prefix data too big"));

    // The room is counted after the prefixes already written.
    ASSERT_TRUE(buffer.addPrefix("123", 3).succeeded());
    // After 3 of the 4 bytes are used only 1 is left, so 2 bytes are refused and 1 fits.
    EXPECT_EQ(QvError::eTooLong, buffer.addPrefix("45", 2).getCode());
    EXPECT_TRUE(buffer.addPrefix("4", 1).succeeded());
    buffer.commitPrefix();
    EXPECT_EQ("4123data", dataOf(buffer));
}

TEST(JAsyncBufferTest, RoomCanOnlyBeReservedBeforeDataOrPrefix)
{
    JAsyncBuffer withData;
    // With no room reserved and data already set, a later reservation is refused.
    fill(withData, 0, "x");
    const QvResult afterData = withData.reservePrefix(2);
    EXPECT_EQ(QvError::eBadState, afterData.getCode());
    EXPECT_TRUE(messageHas(afterData, u"Buffer already contains data"));

    JAsyncBuffer withPrefix;
    ASSERT_TRUE(withPrefix.allocate(8).succeeded());
    ASSERT_TRUE(withPrefix.reservePrefix(4).succeeded());
    ASSERT_TRUE(withPrefix.addPrefix("p", 1).succeeded());
    const QvResult afterPrefix = withPrefix.reservePrefix(2);
    EXPECT_EQ(QvError::eBadState, afterPrefix.getCode());
    EXPECT_TRUE(messageHas(afterPrefix, u"Buffer already contains prefix data"));
}

TEST(JAsyncBufferTest, ConsumeAndNormalizeKeepThePrefixWithTheData)
{
    JAsyncBuffer consumed;
    fill(consumed, 4, "abcdef");
    ASSERT_TRUE(consumed.addPrefix("P:", 2).succeeded());
    // consume counts the uncommitted prefix as the front of the data: taking 3 bytes from P:abcdef
    // drops P:a.
    consumed.consume(3);
    EXPECT_EQ("bcdef", dataOf(consumed));
    consumed.consume(5);
    EXPECT_EQ(0u, consumed.getLength());

    JAsyncBuffer normalized;
    fill(normalized, 4, "abc");
    ASSERT_TRUE(normalized.addPrefix("P:", 2).succeeded());
    // normalize moves the prefix and the data to the start of the store: 2 + 3 bytes at offset 0.
    const QvMemStore& store = normalized.normalize();
    EXPECT_EQ(0u, normalized.getDataStart());
    EXPECT_EQ("P:abc", std::string(reinterpret_cast<const char*>(store.getData()), normalized.getLength()));
}

TEST(JAsyncBufferTest, AllocateAndClearStartOver)
{
    JAsyncBuffer buffer;
    fill(buffer, 4, "abc");
    buffer.clear();
    EXPECT_EQ(0u, buffer.getLength());
    EXPECT_EQ(0u, buffer.getDataStart());
    // After clear, room can be reserved again.
    EXPECT_TRUE(buffer.reservePrefix(2).succeeded());

    // allocate resets the data start and the prefix count along with setting the new store size.
    ASSERT_TRUE(buffer.allocate(16).succeeded());
    EXPECT_EQ(16u, buffer.getStore().getSize());
    EXPECT_EQ(0u, buffer.getDataStart());
    EXPECT_EQ(0u, buffer.getPrefixWritten());
}

TEST(JAsyncBufferTest, DataPastTheStoreIsACallerFault)
{
    // QvTestContract makes a broken contract throw QvTestContractViolation, so each bad call can
    // be caught here.
    QvTestContract contract;
    QvTestLog log;
    JAsyncBuffer buffer;
    fill(buffer, 4, "abc");
    // The store holds 4 + 3 = 7 bytes, so a length of 4 after the 4-byte room would run 1 byte
    // past it, and consuming 4 of 3 bytes goes past the data; neither call changes the buffer.
    EXPECT_THROW(buffer.setLength(4), QvTestContractViolation);
    EXPECT_THROW(buffer.consume(4), QvTestContractViolation);
    EXPECT_EQ("abc", dataOf(buffer));
}

} // namespace
} // namespace j_async_buffer_test
} // namespace sockets::jscheduler
