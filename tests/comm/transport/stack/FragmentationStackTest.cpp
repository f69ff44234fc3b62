/*
 * Drives a fragmentation layer on its own: payloads queued above are pulled down as pieces of at
 * most maxFragment bytes behind a one-byte flags header, and received pieces pushed up are joined
 * again. The flags seen here are 0x00 for a whole packet, 0x01 for a piece with more following and
 * 0x03 for the last piece, and only the low two bits are read. asReceived turns pulled packets
 * into the form a received packet takes, so one layer's output can feed another's input. Further
 * tests cover per-pull budgets, reset, init, and peers whose malformed, oversized or endless
 * pieces end the connection.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/transport/stack/FragmentationStack.h"
#include "tests/comm/transport/stack/LayerTestSupport.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/BytesHeader.h"

using namespace comm::transport::stack;
using comm::stack::PacketList;
using comm::stack::PacketPtr;

namespace fragmentation_stack_test {

using Fragmentation = layer_test_support::LayerUnderTest<FragmentationStack>;

std::shared_ptr<FragmentationConfig> fragmentationConfig(uint32 maxFragment = 2048, uint32 maxPacket = 102400)
{
    auto config = std::make_shared<FragmentationConfig>();
    config->maxFragment = maxFragment;
    config->maxPacket = maxPacket;
    return config;
}

std::vector<uint8> counting(std::size_t size)
{
    std::vector<uint8> bytes(size);
    // Adding index / 256 shifts the pattern every 256 bytes, so a piece placed at the wrong offset
    // yields different bytes.
    for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8>(index * 7 + index / 256);
    return bytes;
}

// (flags, payload size) of each packet.
std::vector<std::pair<uint8, uint32>> shape(const PacketList& packets)
{
    std::vector<std::pair<uint8, uint32>> pieces;
    for (const auto& packet : packets) {
        const std::vector<uint8> wire = qvtest::wireBytes(*packet);
        // 0xEE marks a packet with no header bytes at all, a value no flags byte in these cases
        // takes.
        pieces.emplace_back(wire.empty() ? 0xEE : wire[0], packet->payloadSize());
    }
    return pieces;
}

// As received through the framing layer.
PacketList asReceived(const PacketList& sent)
{
    PacketList received;
    for (const auto& packet : sent) {
        const std::vector<uint8> wire = qvtest::wireBytes(*packet);
        // The headers are the wire bytes minus the trailing payload, so the received packet keeps
        // flags and any upper headers in its header part and the payload apart.
        received.push_back(qvtest::receivedPacket(std::vector<uint8>(wire.begin(), wire.end() - packet->payloadSize()),
                                                  qvtest::payloadBytes(*packet)));
    }
    return received;
}

TEST(FragmentationStackTest, CutsLargePayloadsIntoPieces)
{
    using Shape = std::vector<std::pair<uint8, uint32>>;
    struct Case
    {
        uint32 size;
        Shape pieces;
    };
    const Case cases[] = {
        {2048, {{0x00, 2048}}},
        {2049, {{0x01, 2048}, {0x03, 1}}},
        {10000, {{0x01, 2048}, {0x01, 2048}, {0x01, 2048}, {0x01, 2048}, {0x03, 1808}}},
        {0, {{0x00, 0}}},
    };
    for (const Case& c : cases) {
        Fragmentation fragmentation(fragmentationConfig(), std::make_shared<FragmentationStats>());
        ASSERT_EQ(fragmentation.initResult, 2000);
        fragmentation.top->queue(counting(c.size));
        EXPECT_EQ(shape(fragmentation.pull()), c.pieces) << c.size << " bytes leave in one pull";
    }
}

TEST(FragmentationStackTest, OnlyTheFirstPieceCarriesTheHeaders)
{
    Fragmentation fragmentation(fragmentationConfig(), std::make_shared<FragmentationStats>());
    PacketPtr packet = qvtest::packetOf(counting(5000));
    packet->pushHeader(qvtest::BytesHeader({0xAB}));
    fragmentation.top->queue(packet);
    const PacketList pieces = fragmentation.pull();
    ASSERT_EQ(pieces.size(), 3u);
    // The first piece carries the flags byte and the 0xAB header before 2048 payload bytes; later
    // pieces carry only flags, and the third holds 5000 - 4096 = 904 bytes.
    EXPECT_EQ(qvtest::wireBytes(*pieces[0]).size(), 2u + 2048);
    EXPECT_EQ(qvtest::wireBytes(*pieces[0])[1], 0xAB);
    EXPECT_EQ(qvtest::wireBytes(*pieces[1]).size(), 1u + 2048);
    EXPECT_EQ(qvtest::wireBytes(*pieces[2]).size(), 1u + 904);
}

TEST(FragmentationStackTest, BudgetsLimitEachPull)
{
    Fragmentation small(fragmentationConfig(), std::make_shared<FragmentationStats>());
    for (int index = 0; index < 20; ++index) small.top->queue({1, 2, 3});
    // Twenty three-byte packets leave as 15 on the first pull and the other 5 on the next, so each
    // pull stops at 15 packets.
    EXPECT_EQ(small.pull().size(), 15u);
    EXPECT_EQ(small.pull().size(), 5u);
    EXPECT_EQ(small.top->pullCount, 1) << "the queue is refilled only when empty";

    Fragmentation large(fragmentationConfig(10000), std::make_shared<FragmentationStats>());
    large.top->queue(counting(8000));
    large.top->queue(counting(8000));
    // With 10000-byte pieces each 8000-byte payload is a single piece, yet only one leaves per
    // pull, so two together pass the per-pull byte budget.
    EXPECT_EQ(large.pull().size(), 1u) << "two would pass maxBytes";
    EXPECT_EQ(large.pull().size(), 1u);
}

TEST(FragmentationStackTest, ReassemblesWhatItCut)
{
    Fragmentation sender(fragmentationConfig(), std::make_shared<FragmentationStats>());
    Fragmentation receiver(fragmentationConfig(), std::make_shared<FragmentationStats>());
    PacketPtr packet = qvtest::packetOf(counting(10000));
    packet->pushHeader(qvtest::BytesHeader({0xAB}));
    sender.top->queue(packet);
    sender.top->queue(counting(10));
    // The receiver gets the 10000-byte packet as five pieces followed by the 10-byte whole packet,
    // all in one push.
    receiver.push(asReceived(sender.pull()));
    const PacketList delivered = receiver.delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(qvtest::wireBytes(*delivered[0]).front(), 0xAB) << "the headers of the first piece";
    EXPECT_EQ(qvtest::payloadBytes(*delivered[0]), counting(10000));
    EXPECT_EQ(qvtest::payloadBytes(*delivered[1]), counting(10));
    EXPECT_TRUE(receiver.errors().empty());
}

TEST(FragmentationStackTest, PiecesOutOfOrderEndTheConnection)
{
    struct Case
    {
        const char* name;
        std::vector<uint8> flags;
        std::size_t delivered;
    };
    const Case cases[] = {
        {"whole packet while pieces are pending", {0x01, 0x00}, 0},
        {"last piece with none pending", {0x03}, 0},
        {"whole packets", {0x00, 0x00}, 2},
        {"flags bits 2 to 7 ignored", {0xFD, 0xFF}, 1},
    };
    for (const Case& c : cases) {
        qvtest::LogCapture log;
        Fragmentation fragmentation(fragmentationConfig(), std::make_shared<FragmentationStats>());
        PacketList received;
        for (const uint8 flags : c.flags) received.push_back(qvtest::receivedPacket({flags}, {'p'}));
        fragmentation.push(received);
        EXPECT_EQ(fragmentation.delivered().size(), c.delivered) << c.name;
        if (c.delivered == 0) {
            EXPECT_EQ(fragmentation.errors(), std::vector<int32>{2010}) << c.name;
            EXPECT_EQ(log.count(3, u"_accumulatePacket: received an invalid or unexpected fragment"), 1u) << c.name;
            EXPECT_EQ(log.countStartingWith(3, u"_pushUp: failed to accumulate packet with size 1"), 1u) << c.name;
        } else {
            EXPECT_TRUE(fragmentation.errors().empty()) << c.name;
        }
    }
}

TEST(FragmentationStackTest, AReassemblyPastMaxPacketEndsTheConnection)
{
    qvtest::LogCapture log;
    auto stats = std::make_shared<FragmentationStats>();
    Fragmentation fragmentation(fragmentationConfig(2048, 5000), stats);
    const std::vector<uint8> piece = counting(2048);
    // Two pieces make 4096 bytes, under maxPacket 5000; the third would make 6144, which ends the
    // connection and bumps overSizedPkts.
    fragmentation.push({qvtest::receivedPacket({0x01}, piece), qvtest::receivedPacket({0x01}, piece)});
    EXPECT_TRUE(fragmentation.errors().empty()) << "4096 bytes kept";
    fragmentation.push({qvtest::receivedPacket({0x01}, piece)});
    EXPECT_EQ(fragmentation.errors(), std::vector<int32>{2010});
    EXPECT_EQ(stats->overSizedPkts, 1u);
    EXPECT_EQ(log.count(2, u"_reassemblePacket: packet size 6144 exceeds the limit 5000 bytes"), 1u);
    EXPECT_EQ(log.countStartingWith(3, u"_pushUp: failed to accumulate packet with size 2048 [(2011)"), 1u);

    // The pending pieces went with the error, so a last piece now has nothing to finish and fails
    // again.
    fragmentation.push({qvtest::receivedPacket({0x03}, piece)});
    EXPECT_EQ(fragmentation.errors().size(), 2u) << "the pending pieces were discarded";
    // A whole packet after the errors is still delivered, so the layer takes new packets once its
    // pending pieces are gone.
    fragmentation.push({qvtest::receivedPacket({0x00}, counting(3000))});
    ASSERT_EQ(fragmentation.delivered().size(), 1u);
    EXPECT_EQ(stats->overSizedFrags, 1u) << "a piece over maxFragment is only counted";
}

TEST(FragmentationStackTest, ResetForgetsPendingPiecesAndQueuedPackets)
{
    Fragmentation fragmentation(fragmentationConfig(), std::make_shared<FragmentationStats>());
    fragmentation.push({qvtest::receivedPacket({0x01}, {'a'})});
    for (int index = 0; index < 20; ++index) fragmentation.top->queue({1});
    fragmentation.pull();
    // Reset follows a pending piece and a pull that left 5 of 20 queued packets; afterwards a
    // whole packet delivers alone and those 5 never leave.
    fragmentation.layer->reset();
    fragmentation.push({qvtest::receivedPacket({0x00}, {'b'})});
    EXPECT_EQ(fragmentation.delivered().size(), 1u);
    EXPECT_TRUE(fragmentation.pull().empty());
}

TEST(FragmentationStackTest, InitChecksItsSettings)
{
    EXPECT_EQ(Fragmentation(nullptr, std::make_shared<FragmentationStats>()).initResult, 2021);
    EXPECT_EQ(Fragmentation(fragmentationConfig(), nullptr).initResult, 2021);
    // A zero maxFragment fails with the same code as a zero window in flow control, apart from the
    // code for missing objects.
    EXPECT_EQ(Fragmentation(fragmentationConfig(0), std::make_shared<FragmentationStats>()).initResult, 2022);
}

// A peer's pieces that never end: "more follows" pieces without payload (the
// layer's defaults), and one-byte pieces whose frames carry 240 header bytes
// the layer does not read (an endpoint's settings). Each piece is made just
// before it is pushed, so the heap measured is what the layer keeps: never more
// than "maxPacket" plus one piece plus a small constant, up to the piece that
// ends the connection.
TEST(FragmentationStackTest, PiecesThatNeverEndHoldNoMoreThanMaxPacket)
{
    struct Case
    {
        const char* name;
        uint32 maxFragment;
        uint32 maxPacket;
        std::size_t spareHeaderBytes;
        std::size_t payloadSize;
        std::size_t endingPiece;
        const char16_t* endingLine;
    };
    const Case cases[] = {
        {"empty pieces", 2048, 102400, 0, 0, 1, u"_accumulatePacket: received an invalid or unexpected fragment"},
        {"one-byte pieces with unread headers", 4096, 266240, 240, 1, 1042,
         u"_reassemblePacket: packet of 1042 pieces exceeds the limit 1041 pieces"},
    };
    constexpr std::size_t kPieces = 20000;
    constexpr std::size_t kConstant = 64 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::LogCapture log;
        auto stats = std::make_shared<FragmentationStats>();
        Fragmentation fragmentation(fragmentationConfig(c.maxFragment, c.maxPacket), stats);
        std::vector<uint8> headers(1 + c.spareHeaderBytes, 0x5A);
        headers[0] = 0x01;
        const std::vector<uint8> payload(c.payloadSize, 'p');
        const std::size_t before = qvtest::heapBytesInUse();
        std::size_t held = 0;
        std::size_t pushed = 0;
        // Stops at the first reported error or after 20000 pieces, so a layer that never ends the
        // connection fails the count check below.
        while (pushed < kPieces && fragmentation.errors().empty()) {
            fragmentation.push({qvtest::receivedPacket(headers, payload)});
            ++pushed;
            const std::size_t now = qvtest::heapBytesInUse();
            // Heap use is sampled after every push and only its peak above the start is kept; a
            // reading below the start counts as zero.
            held = std::max(held, now > before ? now - before : 0);
        }
        // The bound is maxPacket + maxFragment + header bytes + 64 KiB, e.g. 102400 + 2048 + 1 +
        // 65536 for the empty-piece case.
        EXPECT_LE(held, c.maxPacket + c.maxFragment + headers.size() + kConstant) << "after " << pushed << " pieces";
        EXPECT_EQ(pushed, c.endingPiece);
        EXPECT_EQ(fragmentation.errors(), std::vector<int32>{2010});
        // The first case ends with the unexpected-fragment line at level 3, the second with the
        // piece-limit line at level 2.
        EXPECT_EQ(log.count(c.endingPiece == 1 ? 3 : 2, c.endingLine), 1u);
        EXPECT_EQ(fragmentation.layer->pendingPieces(), 0u) << "the pending pieces were discarded";
    }
}

TEST(FragmentationStackTest, ThePieceLimitLeavesEveryPacketAPeerCutsAt256BytesOrMore)
{
    struct Case
    {
        uint32 cutAt;
        uint32 size;
        bool delivered;
    };
    // Cut at 4096, 266240 bytes make 65 pieces, and cut at 256 they make 1040, both within 1041;
    // at 255, 1041 pieces carry 265455 bytes and pass, while 1042 pieces carry 265710 bytes and
    // fail on the count though under maxPacket.
    const Case cases[] = {{4096, 266240, true}, {256, 266240, true}, {255, 255 * 1041, true}, {255, 255 * 1042, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cutAt);
        Fragmentation sender(fragmentationConfig(c.cutAt, 266240), std::make_shared<FragmentationStats>());
        auto stats = std::make_shared<FragmentationStats>();
        Fragmentation receiver(fragmentationConfig(4096, 266240), stats);
        sender.top->queue(counting(c.size));
        PacketList pieces;
        // Pulls repeat until one comes back empty, since the per-pull budget lets only some pieces
        // out each time.
        for (PacketList pulled = sender.pull(); !pulled.empty(); pulled = sender.pull())
            pieces.insert(pieces.end(), pulled.begin(), pulled.end());
        receiver.push(asReceived(pieces));
        EXPECT_EQ(receiver.delivered().size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(qvtest::payloadBytes(*receiver.delivered()[0]), counting(c.size));
        }
        // A failed reassembly counts under overSizedPkts even when the piece count, not the byte
        // total, went over.
        EXPECT_EQ(stats->overSizedPkts, c.delivered ? 0u : 1u);
        EXPECT_EQ(receiver.errors().empty(), c.delivered);
    }
}

} // namespace fragmentation_stack_test
