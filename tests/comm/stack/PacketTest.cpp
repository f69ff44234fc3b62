/*
 * Tests the Packet header stack and payload, the free helpers appendPacket and packetBytes, and
 * PayloadBuilder. ByteHeader writes `width` copies of one byte but reads `readWidth` bytes, so a
 * test can make a pop read too few or too many; WordHeader round-trips a 16-bit field. Headers
 * pushed onto a packet are written outermost first, followed by any raw bytes not yet popped and
 * then the payload; qvtest::wireBytes exposes that sequence. Pops and peeks parse headers back out
 * of raw received bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/stack/Packet.h"
#include "comm/stack/PayloadBuilder.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/support/comm/RecordingStack.h"

using namespace comm::stack;

namespace packet_test {

// A header of `width` bytes, all `value`; it reads back `readWidth` bytes.
class ByteHeader final : public IHeader
{
public:
    ByteHeader(uint8 headerValue, uint32 headerWidth, uint32 headerReadWidth)
        : value(headerValue), width(headerWidth), readWidth(headerReadWidth)
    {
    }
    // Stops at the first writer code other than 2000 and returns it, leaving the bytes already
    // written.
    int32 write(QvMemWriter& writer) const override
    {
        for (uint32 index = 0; index < width; ++index) {
            const int32 code = writer.writeByte(value);
            if (code != 2000) return code;
        }
        return 2000;
    }
    // Clearing first makes read_ hold only this call's bytes. A failing readByte stops the loop
    // and returns its code, keeping the bytes read before it.
    int32 read(QvMemReader& reader) override
    {
        read_.clear();
        for (uint32 index = 0; index < readWidth; ++index) {
            uint8 byte = 0;
            const int32 code = reader.readByte(&byte);
            if (code != 2000) return code;
            read_.push_back(byte);
        }
        return 2000;
    }
    int32 clone(std::shared_ptr<IHeader>& out) const override { return cloneHeader(*this, out); }

    uint8 value;
    uint32 width;
    uint32 readWidth;
    // The bytes taken by the most recent read.
    std::vector<uint8> read_;
};

// A 16-bit field header.
class WordHeader final : public IHeader
{
public:
    explicit WordHeader(uint32 fieldValue) : value(fieldValue) {}
    // Only the low 16 bits are kept: 0x12345 is masked to 0x2345 and written as 0x23 then 0x45,
    // high byte first.
    int32 write(QvMemWriter& writer) const override { return writer.writeUInt16(static_cast<uint16>(value & 0xFFFF)); }
    int32 read(QvMemReader& reader) override
    {
        // The read code is passed back unchanged, and value takes whatever field holds afterwards.
        uint16 field = 0;
        const int32 code = reader.readUInt16(&field);
        value = field;
        return code;
    }
    int32 clone(std::shared_ptr<IHeader>& out) const override { return cloneHeader(*this, out); }
    uint32 value;
};

TEST(PacketTest, WritesPushedHeadersOutermostFirstThenUnreadRawBytes)
{
    // Raw bytes 0x10 and 0x11 come before the payload byte 0x61.
    const PacketPtr packet = qvtest::receivedPacket({0x10, 0x11}, {0x61});
    ByteHeader skip(0, 0, 1);
    ASSERT_EQ(packet->popHeader(skip), 2000);
    EXPECT_EQ(skip.read_, std::vector<uint8>{0x10});
    ASSERT_EQ(packet->pushHeader(ByteHeader(0xA1, 1, 1)), 2000);
    ASSERT_EQ(packet->pushHeader(ByteHeader(0xB2, 2, 2)), 2000);
    // The last header pushed (B2 B2) comes first, then A1, then the raw 0x11 the pop left unread,
    // then the payload 0x61.
    EXPECT_EQ(qvtest::wireBytes(*packet), (std::vector<uint8>{0xB2, 0xB2, 0xA1, 0x11, 0x61}));
}

TEST(PacketTest, PopReadsTheTopHeaderBackWhole)
{
    struct Case
    {
        uint32 width;
        uint32 readWidth;
        int32 code;
        bool headerStays;
    };
    // A pop succeeds only when the reader consumes exactly the bytes the header wrote. Too few
    // gives 2017, running past the end gives 2014, and in both cases the header stays on the
    // packet.
    const Case cases[] = {
        {2, 2, 2000, false},
        {2, 1, 2017, true},  // bytes left unread
        {1, 2, 2014, true},  // the reader runs out
    };
    for (const Case& c : cases) {
        Packet packet;
        // The pushed header reads back as many bytes as it writes; only the popping reader's width
        // varies.
        ASSERT_EQ(packet.pushHeader(ByteHeader(7, c.width, c.width)), 2000);
        ByteHeader reader(0, 0, c.readWidth);
        EXPECT_EQ(packet.popHeader(reader), c.code) << c.width << "/" << c.readWidth;
        EXPECT_EQ(packet.hasHeaders(), c.headerStays);
    }
}

TEST(PacketTest, PeekLeavesRawBytesForTheNextPop)
{
    const PacketPtr packet = qvtest::receivedPacket({1, 2, 3}, {});
    ByteHeader peeked(0, 0, 2);
    // A peek parses the same bytes a pop would, but consumes none of them.
    ASSERT_EQ(packet->peekHeader(peeked), 2000);
    ByteHeader popped(0, 0, 2);
    ASSERT_EQ(packet->popHeader(popped), 2000);
    EXPECT_EQ(peeked.read_, popped.read_);
    EXPECT_EQ(popped.read_, (std::vector<uint8>{1, 2}));
    ByteHeader tooLong(0, 0, 2);
    // Only the byte 3 is left, so a 2-byte read runs out with 2014.
    EXPECT_EQ(packet->popHeader(tooLong), 2014);
    ByteHeader last(0, 0, 1);
    ASSERT_EQ(packet->popHeader(last), 2000) << "a failed read consumes nothing";
    EXPECT_EQ(last.read_, std::vector<uint8>{3});
    EXPECT_TRUE(packet->isEmpty());
}

TEST(PacketTest, CloneSharesThePayloadAndCopiesTheHeaders)
{
    const PacketPtr packet = qvtest::packetOf({1, 2, 3});
    ASSERT_EQ(packet->pushHeader(ByteHeader(9, 1, 1)), 2000);
    PacketPtr copy;
    ASSERT_EQ(packet->clone(copy), 2000);
    // The copy and the original report the same payload, while their header stacks are separate.
    EXPECT_EQ(copy->payload(), packet->payload());
    ByteHeader header(0, 0, 1);
    ASSERT_EQ(copy->popHeader(header), 2000);
    EXPECT_FALSE(copy->hasHeaders());
    EXPECT_TRUE(packet->hasHeaders()) << "the original keeps its header";
}

TEST(PacketTest, SixteenBitFieldsKeepTheirLowBits)
{
    Packet packet;
    ASSERT_EQ(packet.pushHeader(WordHeader(0x12345)), 2000);
    EXPECT_EQ(qvtest::wireBytes(packet), (std::vector<uint8>{0x23, 0x45}));
}

TEST(PacketTest, FactoriesAndListBytes)
{
    PacketList list;
    // A null packet is refused with 2002 and nothing is appended.
    EXPECT_EQ(appendPacket(list, PacketPtr(), nullptr), 2002);
    ASSERT_EQ(appendPacket(list, ByteHeader(5, 1, 1)), 2000);
    EXPECT_EQ(qvtest::wireBytes(*list.back()), std::vector<uint8>{5});
    ASSERT_EQ(appendPacket(list, qvtest::packetOf({1, 2})->payload(), ByteHeader(6, 1, 1)), 2000);
    // The new packet takes its headers from list.back() and the given payload: header 6 followed
    // by 7 7 7.
    ASSERT_EQ(appendPacket(list, list.back(), qvtest::packetOf({7, 7, 7})->payload()), 2000);
    EXPECT_EQ(qvtest::wireBytes(*list.back()), (std::vector<uint8>{6, 7, 7, 7})) << "the headers of the other packet";
    list.push_back(nullptr);
    // The 5 matches the payload bytes 0 + 2 + 3 of the three packets: headers are not counted and
    // the null entry is skipped.
    EXPECT_EQ(packetBytes(list), 5u);
}

TEST(PayloadBuilderTest, JoinsPayloadsAndReaderBytes)
{
    PayloadBuilder builder(16);
    // The null entry is skipped, so the joined bytes are 1, 2, 3.
    const PacketList packets{qvtest::packetOf({1, 2}), nullptr, qvtest::packetOf({3})};
    ASSERT_EQ(builder.append(packets), 2000);
    QvMemStore source;
    source.write("\x04\x05\x06", 3, 0);
    QvMemReader reader(source);
    // Only 2 of the reader's 3 bytes are taken: 4 and 5. The byte 6 stays for the next append.
    ASSERT_EQ(builder.append(reader, 2), 2000);
    std::shared_ptr<QvMemStore> taken;
    // take hands over the built store and leaves the builder empty.
    ASSERT_EQ(builder.take(taken), 2000);
    EXPECT_EQ(std::vector<uint8>(taken->getData(), taken->getData() + taken->getSize()),
              (std::vector<uint8>{1, 2, 3, 4, 5}));
    EXPECT_EQ(builder.size(), 0u);
    // Asking for 10 bytes yields only the single byte 6 that the reader still holds.
    ASSERT_EQ(builder.append(reader, 10), 2000);
    EXPECT_EQ(builder.size(), 1u) << "at most what the reader holds";
    ASSERT_EQ(builder.clear(), 2000);
    EXPECT_EQ(builder.size(), 0u);
}

} // namespace packet_test
