/*
 * Checks the framing layer in both directions through LayerUnderTest: pulls turn the top stack's
 * queued packets into size-prefixed frames, and pushes rebuild packets from byte streams cut at
 * any point. As the expected wire bytes show, a frame is a big-endian total size that counts
 * itself (two bytes narrow, four wide), then one byte giving the header length, then the header
 * bytes and the payload. Other tests cover the per-frame limits, a stream that stays broken after
 * a bad size until reset, the statistics kept, and init's checks of its settings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/transport/stack/FramingStack.h"
#include "tests/comm/transport/stack/LayerTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/BytesHeader.h"

using namespace comm::transport::stack;
using comm::stack::PacketList;
using comm::stack::PacketPtr;

namespace framing_stack_test {

using Framing = layer_test_support::LayerUnderTest<FramingStack>;

// Builds a config of the given frame type; only the test of the wide frame's limit passes its own
// maxSize.
std::shared_ptr<FramingConfig> framingConfig(int32 frameType, uint32 maxSize = 10485760)
{
    auto config = std::make_shared<FramingConfig>();
    config->frameType = frameType;
    config->maxSize = maxSize;
    return config;
}

// An empty header vector leaves the packet with no header, so its frame's header-length byte is
// zero.
PacketPtr packetWithHeader(std::vector<uint8> header, std::vector<uint8> payload)
{
    PacketPtr packet = qvtest::packetOf(payload);
    if (!header.empty()) packet->pushHeader(qvtest::BytesHeader(std::move(header)));
    return packet;
}

// Frames the packets in one pull.
std::vector<std::vector<uint8>> frame(Framing& framing, const PacketList& packets)
{
    // Queues the packets on the top stack so that the single pull below takes all of them; each
    // returned buffer is copied out as its payload bytes.
    framing.top->queued = packets;
    std::vector<std::vector<uint8>> buffers;
    for (const PacketPtr& buffer : framing.pull()) buffers.push_back(qvtest::payloadBytes(*buffer));
    return buffers;
}

TEST(FramingStackTest, WritesFramesOfEachType)
{
    struct Case
    {
        const char* name;
        int32 frameType;
        std::vector<PacketPtr> packets;
        std::vector<uint8> wire;
    };
    // Worked example for "narrow": size 7 = 2 size bytes + 1 header-length byte + 1 header byte +
    // 3 payload bytes, and "wide" adds two size bytes to give 9. An empty packet is the prelude
    // alone, three bytes narrow or five bytes wide.
    const std::vector<Case> cases = {
        {"narrow", kNarrowFrame, {packetWithHeader({1}, {'a', 'b', 'c'})}, {0x00, 0x07, 0x01, 0x01, 'a', 'b', 'c'}},
        {"wide", kWideFrame, {packetWithHeader({1}, {'a', 'b', 'c'})},
         {0x00, 0x00, 0x00, 0x09, 0x01, 0x01, 'a', 'b', 'c'}},
        {"narrow empty", kNarrowFrame, {qvtest::packetOf({})}, {0x00, 0x03, 0x00}},
        {"wide empty", kWideFrame, {qvtest::packetOf({})}, {0x00, 0x00, 0x00, 0x05, 0x00}},
        {"narrow back to back", kNarrowFrame, {packetWithHeader({9, 8}, {}), qvtest::packetOf({'x'})},
         {0x00, 0x05, 0x02, 9, 8, 0x00, 0x04, 0x00, 'x'}},
    };
    for (const Case& c : cases) {
        Framing framing(framingConfig(c.frameType), std::make_shared<FramingStats>());
        // 2000 is the status that every accepted setup is expected to return.
        ASSERT_EQ(framing.initResult, 2000);
        const auto buffers = frame(framing, c.packets);
        // However many packets go in, one pull is expected to yield a single buffer.
        ASSERT_EQ(buffers.size(), 1u) << c.name;
        EXPECT_EQ(buffers[0], c.wire) << c.name;
        EXPECT_EQ(framing.layer->stats()->framesWritten, c.packets.size()) << c.name;
        EXPECT_EQ(framing.layer->stats()->bytesWritten, c.wire.size()) << c.name;
    }
}

TEST(FramingStackTest, AFrameOverTheLimitsIsDroppedAndTheOthersAreFramed)
{
    qvtest::LogCapture log;
    Framing framing(framingConfig(kNarrowFrame), std::make_shared<FramingStats>());
    // Narrow limits: the one header-length byte caps headers at 255 bytes, and the two size bytes
    // cap a frame at 65535. With one header byte the payload may therefore be 65535 - 3 - 1 =
    // 65531 bytes, so the second and fourth packets are each one byte over.
    const PacketList packets = {
        packetWithHeader(std::vector<uint8>(255, 7), {}),
        packetWithHeader(std::vector<uint8>(256, 7), {}),
        packetWithHeader({1}, std::vector<uint8>(65535 - 3 - 1, 'p')),
        packetWithHeader({1}, std::vector<uint8>(65535 - 3 - 1 + 1, 'q')),
        qvtest::packetOf({'z'}),
    };
    const auto buffers = frame(framing, packets);
    EXPECT_EQ(log.count(3, u"_writeHeader: header size 256 exceeds limit 255\n"), 1u);
    EXPECT_EQ(log.count(3, u"_writePayload: payload size 65532 exceeds limit 65531\n"), 1u);
    EXPECT_EQ(framing.layer->stats()->drops, 2u);
    EXPECT_EQ(framing.layer->stats()->framesWritten, 3u);

    std::vector<uint8> stream;
    for (const auto& buffer : buffers) {
        EXPECT_LE(buffer.size(), 65535u) << "no buffer beyond the limit";
        stream.insert(stream.end(), buffer.begin(), buffer.end());
    }
    // The three good frames, in order, and nothing of the bad ones.
    ASSERT_EQ(stream.size(), (3u + 255) + 65535 + 4);
    // The first frame's size is 3 + 255 = 258, written as 0x01 0x02, and its header-length byte
    // 255 follows.
    EXPECT_EQ(stream[0], 0x01);
    EXPECT_EQ(stream[1], 0x02);
    EXPECT_EQ(stream[2], 255);
    // Offset 258 starts the second frame, whose size of 65535 is written as 0xFF 0xFF.
    EXPECT_EQ(stream[258], 0xFF);
    EXPECT_EQ(stream[259], 0xFF);
    EXPECT_EQ(stream.back(), 'z');
}

TEST(FramingStackTest, OnePullOfManySmallPacketsGivesOneBuffer)
{
    Framing framing(framingConfig(kNarrowFrame), std::make_shared<FramingStats>());
    PacketList packets;
    for (int index = 0; index < 100; ++index) packets.push_back(packetWithHeader({1, 2}, {'a', 'b', 'c', 'd'}));
    const auto buffers = frame(framing, packets);
    ASSERT_EQ(buffers.size(), 1u);
    // Each frame is 2 + 1 + 2 + 4 = 9 bytes.
    EXPECT_EQ(buffers[0].size(), 100u * 9);
    // The pulls statistic adds up to 100 here, one for each packet framed in the single pull.
    EXPECT_EQ(framing.layer->stats()->pulls.sum(), 100);
}

TEST(FramingStackTest, RebuildsAFrameCutOverThreeBuffers)
{
    Framing framing(framingConfig(kNarrowFrame), std::make_shared<FramingStats>());
    // The size bytes are split across the first two buffers and the header across the last two;
    // size 8 = 3 prelude bytes + 2 header bytes + 3 payload bytes.
    framing.push({qvtest::packetOf({0x00}), qvtest::packetOf({0x08, 0x02, 0xA1}),
                  qvtest::packetOf({0xA2, 'x', 'y', 'z'})});
    const PacketList delivered = framing.delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(qvtest::payloadBytes(*delivered[0]), (std::vector<uint8>{'x', 'y', 'z'}));
    qvtest::BytesHeader header({0, 0});
    // The delivered packet keeps the frame's header bytes as one raw two-byte header, with nothing
    // after it.
    ASSERT_EQ(delivered[0]->popHeader(header), 2000) << "the header bytes are left raw";
    EXPECT_EQ(header.bytes, (std::vector<uint8>{0xA1, 0xA2}));
    EXPECT_FALSE(delivered[0]->hasHeaders());
    EXPECT_EQ(framing.layer->stats()->bytesRead, 8u);
    EXPECT_EQ(framing.layer->stats()->framesRead, 1u);
}

TEST(FramingStackTest, ReadsFramesOfEachTypeBackToBack)
{
    struct Case
    {
        int32 frameType;
        std::vector<uint8> stream;
    };
    // Each stream holds an empty frame, then a frame with header byte 0x07 and payload 'k'; the
    // wide case repeats this with four size bytes.
    const Case cases[] = {
        {kNarrowFrame, {0x00, 0x03, 0x00, 0x00, 0x05, 0x01, 0x07, 'k'}},
        {kWideFrame, {0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01, 0x07, 'k'}},
    };
    for (const Case& c : cases) {
        Framing framing(framingConfig(c.frameType), std::make_shared<FramingStats>());
        framing.push({qvtest::packetOf(c.stream)});
        const PacketList delivered = framing.delivered();
        ASSERT_EQ(delivered.size(), 2u) << c.frameType;
        EXPECT_TRUE(delivered[0]->isEmpty()) << "a frame of the prelude alone is an empty packet";
        EXPECT_EQ(qvtest::wireBytes(*delivered[1]), (std::vector<uint8>{0x07, 'k'}));
        EXPECT_EQ(framing.layer->stats()->framesRead, 2u);
    }
}

TEST(FramingStackTest, ABadSizeBreaksTheStreamUntilReset)
{
    qvtest::LogCapture log;
    Framing framing(framingConfig(kNarrowFrame), std::make_shared<FramingStats>());
    // The first frame (size 4, payload 'a') is whole. The second announces size 2, which is
    // smaller than the three-byte prelude, so the trailing bytes are never read as a frame.
    framing.push({qvtest::packetOf({0x00, 0x04, 0x00, 'a', 0x00, 0x02, 0x00}), qvtest::packetOf({0x00, 0x04})});
    EXPECT_EQ(framing.delivered().size(), 1u) << "the frame before the bad one goes up";
    EXPECT_EQ(log.count(3, u"_readPrelude: bad packet size 2"), 1u);
    EXPECT_EQ(log.countStartingWith(3, u"_pushUp: error unframing 2 packets"), 1u);
    EXPECT_EQ(framing.errors(), std::vector<int32>{2010});
    // Both packets of the failing push are counted as drops.
    EXPECT_EQ(framing.layer->stats()->drops, 2u);

    // While the stream is broken, every pushed packet is dropped and no further error event is
    // raised.
    framing.push({qvtest::packetOf({0x00, 0x04, 0x00, 'b'})});
    EXPECT_EQ(framing.delivered().size(), 1u);
    EXPECT_EQ(framing.errors().size(), 1u) << "the connection is reported broken once";
    EXPECT_EQ(framing.layer->stats()->drops, 3u);

    // Only reset clears the broken state, after which a good frame is delivered again.
    framing.layer->reset();
    framing.push({qvtest::packetOf({0x00, 0x04, 0x00, 'c'})});
    EXPECT_EQ(framing.delivered().size(), 2u);
}

TEST(FramingStackTest, RefusesSizesOutsideTheLimits)
{
    const std::vector<uint8> streams[] = {
        {0x00, 0x02, 0x00},        // below the prelude
        {0x00, 0x04, 0x02, 0x00},  // below the prelude and its headers
    };
    for (const auto& stream : streams) {
        Framing framing(framingConfig(kNarrowFrame), std::make_shared<FramingStats>());
        framing.push({qvtest::packetOf(stream)});
        EXPECT_EQ(framing.errors(), std::vector<int32>{2010});
    }
    // maxSize 100 bounds a wide frame's announced size, so 101 is refused even though it fits in
    // four size bytes.
    Framing wide(framingConfig(kWideFrame, 100), std::make_shared<FramingStats>());
    wide.push({qvtest::packetOf({0x00, 0x00, 0x00, 101, 0x00})});
    EXPECT_EQ(wide.errors(), std::vector<int32>{2010}) << "over maxSize";
}

TEST(FramingStackTest, InitChecksItsSettings)
{
    qvtest::LogCapture log;
    // A missing config or stats object fails init with 2021, and the explicit frame type is
    // refused with 2022 and a log line.
    EXPECT_EQ(Framing(nullptr, std::make_shared<FramingStats>()).initResult, 2021);
    EXPECT_EQ(Framing(framingConfig(kNarrowFrame), nullptr).initResult, 2021);
    EXPECT_EQ(Framing(framingConfig(kExplicitFrame), std::make_shared<FramingStats>()).initResult, 2022);
    EXPECT_EQ(log.count(3, u"init: frame type explicit is not supported"), 1u);
    EXPECT_EQ(Framing(framingConfig(kWideFrame), std::make_shared<FramingStats>()).initResult, 2000);
}

} // namespace framing_stack_test
