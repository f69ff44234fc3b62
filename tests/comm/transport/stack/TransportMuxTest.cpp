/*
 * Tests the two multiplexers, ProtocolMux and ChannelMux, with recording stacks linked above them
 * by link id. Inbound, a packet's leading header names its link, and packets are grouped into one
 * batch per link. Outbound, a pull serves ready links round-robin until a packet or byte budget is
 * reached, and prefixes each packet with its link id. Tests also cover notifications routed by
 * stack path, the header encodings of both kinds of id, and reset and init.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "comm/stack/StackLinking.h"
#include "comm/transport/stack/ChannelId.h"
#include "comm/transport/stack/MuxHeaders.h"
#include "comm/transport/stack/TransportMux.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/RecordingStack.h"

using namespace comm::transport::stack;
using comm::stack::PacketList;
using comm::stack::PacketPtr;
using qvtest::RecordingStack;

namespace transport_mux_test {

// Sets default budgets of 15 packets and 12288 bytes per pull.
std::shared_ptr<TransportMuxConfig> muxConfig(uint32 maxPackets = 15, uint32 maxBytes = 12288)
{
    auto config = std::make_shared<TransportMuxConfig>();
    config->maxPackets = maxPackets;
    config->maxBytes = maxBytes;
    return config;
}

template <class Mux>
struct MuxUnderTest
{
    // The optional path becomes the mux's stack id path, which notifications are matched against.
    explicit MuxUnderTest(std::shared_ptr<TransportMuxConfig> config = muxConfig(), std::vector<int64> path = {})
    {
        initResult = comm::stack::createStack(mux, std::move(config), std::make_shared<TransportMuxStats>());
        comm::stack::StackId id;
        id.path = std::move(path);
        mux->copyStackId(id);
    }
    std::shared_ptr<RecordingStack> linkTop(int64 id)
    {
        std::shared_ptr<RecordingStack> top;
        comm::stack::createStack(top, u"Top");
        // Linking under an id makes the top reachable both for inbound routing and as a pull
        // source.
        comm::stack::linkStacks(top, mux, id);
        tops[id] = top;
        return top;
    }
    PacketList pull()
    {
        PacketList packets;
        mux->pull(packets);
        return packets;
    }
    std::shared_ptr<Mux> mux;
    std::map<int64, std::shared_ptr<RecordingStack>> tops;
    int32 initResult = 0;
};

PacketPtr labelled(uint8 id, uint8 tag)
{
    // Builds a received packet whose header byte is the link id and whose payload is one tag byte.
    return qvtest::receivedPacket({id}, {tag});
}

TEST(TransportMuxTest, SortsInboundPacketsIntoOneBatchPerIdInIdOrder)
{
    qvtest::LogCapture log;
    MuxUnderTest<ProtocolMux> under;
    ASSERT_EQ(under.initResult, 2000);
    for (const int64 id : {1, 2}) under.linkTop(id);
    PacketList packets{labelled(2, 'a'), labelled(1, 'b'), labelled(2, 'c'), labelled(3, 'd')};
    // Link 3 has no top, so its packet is dropped and counted as unknown; the other packets keep
    // their order within each link.
    under.mux->push(packets);
    ASSERT_EQ(under.tops[1]->pushes.size(), 1u);
    ASSERT_EQ(under.tops[2]->pushes.size(), 1u);
    EXPECT_EQ(qvtest::concatenatedPayloads(under.tops[1]->pushes[0]), std::vector<uint8>{'b'});
    EXPECT_EQ(qvtest::concatenatedPayloads(under.tops[2]->pushes[0]), (std::vector<uint8>{'a', 'c'}));
    EXPECT_EQ(under.mux->stats()->pushedUnknown, 1u);
    EXPECT_EQ(under.mux->stats()->drops, 1u);
    EXPECT_EQ(log.count(2, u"_pushBuckets: dropping 1 packets on missing link 3"), 1u);

    // A packet with no header bytes cannot name a link, so it is dropped as well.
    under.mux->push(packets = {qvtest::receivedPacket({}, {'e'})});
    EXPECT_EQ(under.mux->stats()->drops, 2u) << "a packet without its header";
}

TEST(TransportMuxTest, ServesReadyLinksRoundRobinWithinTheBudget)
{
    // A byte budget of 0 does not stop this pull, as the 20 packets show, so only the 15-packet
    // budget applies.
    MuxUnderTest<ProtocolMux> under(muxConfig(15, 0));
    for (const int64 id : {1, 2, 3}) {
        const auto top = under.linkTop(id);
        for (int index = 0; index < 100; ++index) top->queue({static_cast<uint8>(id)});
        // Each top gives at most 10 packets per pull, so each link's delivery is 10 packets.
        top->pullLimit = 10;
    }
    auto servedLinks = [](const PacketList& packets) {
        std::vector<uint8> ids;
        for (const auto& packet : packets) {
            const uint8 id = qvtest::wireBytes(*packet)[0];
            if (ids.empty() || ids.back() != id) ids.push_back(id);
        }
        return ids;
    };
    const uint64 firstRound = under.mux->links().round();
    // Link 1 gives 10 packets (under 15), link 2 brings the total to 20, and the budget then stops
    // the pull before link 3; a delivery is never cut to fit.
    const PacketList first = under.pull();
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(servedLinks(first), (std::vector<uint8>{1, 2}));
    // Link 3 completes the round, which advances the round counter.
    EXPECT_EQ(servedLinks(under.pull()), std::vector<uint8>{3});
    EXPECT_EQ(under.mux->links().round(), firstRound + 1);
    EXPECT_EQ(servedLinks(under.pull()), (std::vector<uint8>{1, 2})) << "a new round";
    EXPECT_EQ(under.mux->links().round(), firstRound + 2);
    // The three pulls took 20 + 10 + 20 packets.
    EXPECT_EQ(under.mux->stats()->pulls.sum(), 50);
}

TEST(TransportMuxTest, AByteBudgetAlsoStopsBetweenLinks)
{
    MuxUnderTest<ChannelMux> under(muxConfig(0, 100));
    // Each link delivers 150 bytes, which is already over the 100-byte budget.
    for (const int64 id : {1, 2}) under.linkTop(id)->queue(std::vector<uint8>(150, 'x'));
    EXPECT_EQ(under.pull().size(), 1u) << "one delivery is never cut";
    EXPECT_EQ(under.pull().size(), 1u);
    EXPECT_TRUE(under.pull().empty()) << "links that delivered nothing drop out";
    // Link 1 was pulled once to deliver and once more, in the third pull, to find nothing.
    EXPECT_EQ(under.tops[1]->pullCount, 2);
}

TEST(TransportMuxTest, ALinkMarkedTwiceInOneRoundIsPulledOnce)
{
    MuxUnderTest<ProtocolMux> under;
    const auto top = under.linkTop(4);
    // Marking the link again before the pull must not cause it to be pulled twice.
    under.mux->strategy().markReady(4);
    top->queue({1});
    under.pull();
    EXPECT_EQ(top->pullCount, 1);
}

TEST(TransportMuxTest, NotificationsMarkTheBranchUnderTheMux)
{
    qvtest::LogCapture log;
    MuxUnderTest<ChannelMux> under(muxConfig(), {7});
    const auto top = under.linkTop(3);
    under.pull();
    // The first pull serves the newly linked top, and the second finds no link ready.
    ASSERT_EQ(top->pullCount, 1);
    ASSERT_TRUE(under.pull().empty());

    struct Case
    {
        std::vector<int64> path;
        int pulls;
        uint64 wrong;
        uint64 shortPaths;
        uint64 unknown;
    };
    // The counters are cumulative. {7,3} matches and re-marks link 3; {8,3} has the wrong prefix;
    // {7} ends at the mux; {7,9,1} names unknown link 9; and {7,3,5} goes past the link but still
    // marks 3.
    const Case cases[] = {
        {{7, 3}, 2, 0, 0, 0},
        {{8, 3}, 2, 1, 0, 0},
        {{7}, 2, 1, 1, 0},
        {{7, 9, 1}, 2, 1, 1, 1},
        {{7, 3, 5}, 3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        comm::stack::StackId notifier;
        notifier.path = c.path;
        under.mux->handleInbound(comm::stack::NotifyEvent(notifier));
        under.pull();
        EXPECT_EQ(top->pullCount, c.pulls) << c.path.size();
        EXPECT_EQ(under.mux->stats()->wrongPaths, c.wrong);
        EXPECT_EQ(under.mux->stats()->shortPaths, c.shortPaths);
        EXPECT_EQ(under.mux->stats()->notifiedUnknown, c.unknown);
    }
    EXPECT_EQ(log.count(2, u"_notifiedLink: notified on wrong path [8, 3] -> [7]"), 1u);
    EXPECT_EQ(log.count(2, u"_notifiedLink: notified for unknown link id 9"), 1u);
}

TEST(TransportMuxTest, HeadersCarryTheLinkId)
{
    struct Case
    {
        const char* name;
        bool channel;
        int64 id;
        std::vector<uint8> wire;
        int64 readBack;
    };
    // Protocol ids are written as one byte holding the low 8 bits, so 0x1FF becomes 0xFF. Channel
    // ids are eight bytes: the first half, then the second, each 32 bits big-endian. A second half
    // of -1 reads back as 0x00000001FFFFFFFF, so in that case the reader is linked under the
    // read-back id.
    const Case cases[] = {
        {"protocol", false, 2, {0x02}, 2},
        {"protocol, low 8 bits", false, 0x1FF, {0xFF}, 0xFF},
        {"channel", true, channelLinkId(1, 2), {0, 0, 0, 1, 0, 0, 0, 2}, channelLinkId(1, 2)},
        {"channel, lower top bit", true, channelLinkId(1, -1), {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF},
         0x00000001FFFFFFFFll},
        {"channel, negative upper", true, channelLinkId(-2, 5), {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 5},
         channelLinkId(-2, 5)},
    };
    for (const Case& c : cases) {
        MuxUnderTest<ProtocolMux> protocol;
        MuxUnderTest<ChannelMux> channel;
        // Both muxes are built for each case, and only the one matching the case is used.
        const std::shared_ptr<TransportMux> mux =
            c.channel ? std::static_pointer_cast<TransportMux>(channel.mux) : protocol.mux;
        std::shared_ptr<RecordingStack> top;
        comm::stack::createStack(top, u"Top");
        comm::stack::linkStacks(top, mux, c.id);
        top->queue({'x'});
        PacketList sent;
        mux->pull(sent);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        std::vector<uint8> wire = c.wire;
        wire.push_back('x');
        EXPECT_EQ(qvtest::wireBytes(*sent[0]), wire) << c.name;

        std::shared_ptr<RecordingStack> reader;
        comm::stack::createStack(reader, u"Reader");
        // A packet carrying the case's wire header must reach the top linked under the id that
        // header decodes to.
        comm::stack::linkStacks(reader, mux, c.readBack);
        PacketList received{qvtest::receivedPacket(c.wire, {'y'})};
        mux->push(received);
        EXPECT_EQ(reader->pushes.size(), 1u) << c.name;
    }
    // The two halves of a channel id are kept apart, and signed halves come back unchanged.
    EXPECT_NE(channelLinkId(1, -1), channelLinkId(2, -1));
    EXPECT_EQ(channelFirst(channelLinkId(-3, -4)), -3);
    EXPECT_EQ(channelSecond(channelLinkId(-3, -4)), -4);
}

TEST(TransportMuxTest, ResetDropsTheLinksAndInitNeedsSettings)
{
    MuxUnderTest<ProtocolMux> under;
    under.linkTop(1);
    // After reset, no link is left.
    under.mux->reset();
    EXPECT_EQ(under.mux->getLink(1), nullptr);
    // A missing config fails init with 2021.
    EXPECT_EQ(MuxUnderTest<ProtocolMux>(nullptr).initResult, 2021);
    EXPECT_EQ(pathText({}), QvString(u"[]"));
}

} // namespace transport_mux_test
