// The RPC transport stack: how its blocks are assembled from the settings, and
// two stacks joined by an in-memory byte pipe that cuts the stream at random
// points, carrying RPC requests and replies between two routing engines.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "comm/transport/stack/ChannelId.h"
#include "comm/transport/stack/PeerBlock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/RpcEndpointSide.h"
#include "tests/support/comm/ThreadHarness.h"

namespace rpc_transport_stack_test {

using namespace comm::routing::rpc;
using comm::transport::stack::channelLinkId;
using comm::transport::stack::PeerBlock;
using qvtest::RpcEndpointSide;
using qvtest::RpcTransportGroups;
using qvtest::TransportSettings;

// Version most tests build with; the protocol test maps it to protocol id 1, and version 16 to id
// 2.
constexpr uint16 kFirstProtocolVersion = 15;

// Builds a svc/proc request with timeout 100 and a binary body of bodySize bytes, byte i being
// i*7+id cut to eight bits, so bodies of different ids differ; e.g. id 1 gives 1, 8, 15 and so on.
RpcMessagePtr makeRequest(int32 id, uint8 priority, uint32 bodySize = 16)
{
    QvMemStore binary;
    std::vector<uint8> bytes(bodySize);
    for (uint32 index = 0; index < bodySize; ++index) bytes[index] = static_cast<uint8>(index * 7 + id);
    if (bodySize > 0) binary.write(bytes.data(), bodySize, 0);
    auto request = std::make_shared<RpcRequest>(id, QvString(u"svc"), QvString(u"proc"), 100, nullptr, &binary);
    request->setPriority(priority);
    return request;
}

std::string bodyOf(const RpcMessage& message)
{
    // Copies the body bytes into a string so two bodies compare with == and a mismatch prints its
    // bytes.
    return std::string(reinterpret_cast<const char*>(message.body().getData()), message.body().getSize());
}

PeerBlock& peerBlockOf(const RpcEndpointSide& side)
{
    // static_pointer_cast does no run-time check; the tests rely on RpcEndpointSide placing a
    // PeerBlock under the I/O target.
    return *std::static_pointer_cast<PeerBlock>(side.transport->getIoTarget()->getStack());
}

class RpcTransportStackTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(harness.ready()); }

    // Rebuilds both endpoints with one version, replacing any earlier a and b; a failed ASSERT
    // here returns from connect only, though gtest still records the failure.
    void connect(const RpcTransportGroups& left, const RpcTransportGroups& right, uint16 version = kFirstProtocolVersion)
    {
        ASSERT_EQ(RpcEndpointSide::build(left, version, a), 2000);
        ASSERT_EQ(RpcEndpointSide::build(right, version, b), 2000);
    }

    // Moves bytes both ways, cut at random points, until nothing moves for a
    // few rounds.
    void carry()
    {
        // Ends after three rounds in a row move no bytes either way, or after 10000 rounds at
        // most, so a stack that keeps sending cannot hang the test.
        int32 quiet = 0;
        for (int32 round = 0; round < 10000 && quiet < 3; ++round) {
            // Both directions move in each round, a to b first.
            const size_t moved = carryOnce(*a, *b) + carryOnce(*b, *a);
            // Any round that moves bytes sets the quiet count back to zero.
            quiet = moved == 0 ? quiet + 1 : 0;
        }
    }

    size_t carryOnce(RpcEndpointSide& from, RpcEndpointSide& to)
    {
        // Takes everything the side has queued, lets onWire see the whole batch before it is cut,
        // then feeds it to the other side piece by piece.
        const std::vector<uint8> bytes = from.send();
        if (onWire) onWire(from, bytes);
        size_t offset = 0;
        while (offset < bytes.size()) {
            // Each piece is 1 to 3000 bytes drawn from the seeded generator, so frames split at
            // arbitrary points yet the same way each run; e.g. a draw of 5999 gives 1 + 5999 %
            // 3000 = 3000.
            const size_t piece = std::min<size_t>(bytes.size() - offset, 1 + cuts() % 3000);
            to.receive(std::vector<uint8>(bytes.begin() + offset, bytes.begin() + offset + piece));
            offset += piece;
        }
        // Counts the batch before cutting; carry adds both directions to detect a quiet round.
        return bytes.size();
    }

    qvtest::ThreadHarness harness;
    // The fixed seed 53 keeps the cut points the same from run to run.
    std::minstd_rand cuts{53};
    std::unique_ptr<RpcEndpointSide> a;
    std::unique_ptr<RpcEndpointSide> b;
    // Optional observer of each whole batch before delivery; tests set it to capture bytes and
    // reset it to nullptr at the end of each case.
    std::function<void(RpcEndpointSide&, const std::vector<uint8>&)> onWire;
};

TEST_F(RpcTransportStackTest, ProtocolBlockHangsUnderTheVersionsProtocolId)
{
    struct Case
    {
        uint16 version;
        int64 protocolId;
    };
    // Version 15 must map to protocol id 1 and 16 to id 2; 3 - id names the other of the two ids,
    // whose link must be absent.
    for (const Case& item : {Case{15, 1}, Case{16, 2}}) {
        const auto groups = RpcTransportGroups::of(TransportSettings::defaults());
        // connect replaces a and b, so each version gets fresh stacks.
        connect(groups, groups, item.version);
        EXPECT_EQ(a->transport->protocolId(), item.protocolId);
        EXPECT_NE(peerBlockOf(*a).protoMux()->getLink(item.protocolId), nullptr);
        EXPECT_EQ(peerBlockOf(*a).protoMux()->getLink(3 - item.protocolId), nullptr);
        std::vector<uint8> firstFrame;
        onWire = [&](RpcEndpointSide& from, const std::vector<uint8>& bytes) {
            // An empty batch leaves firstFrame empty, so this keeps a's first non-empty batch.
            if (&from == a.get() && firstFrame.empty()) firstFrame = bytes;
        };
        ASSERT_EQ(a->push(3, makeRequest(1, 3)), 2000);
        carry();
        // Narrow prelude (size, header count), then the protocol mux byte.
        ASSERT_GT(firstFrame.size(), 4u);
        EXPECT_EQ(firstFrame[3], item.protocolId) << item.version;
        // The request must still reach b through the mux under that id.
        EXPECT_EQ(b->pullAll(3).size(), 1u) << item.version;
        onWire = nullptr;
    }
}

TEST_F(RpcTransportStackTest, AssemblyFollowsTheSwitches)
{
    struct Case
    {
        const char* name;
        std::function<void(TransportSettings&)> change;
        uint8 headerBytes;   // the prelude's header count of a data frame
        bool fragmentation;
        bool peerBlockIsFramingAlone;
    };
    // Defaults give a header count of 14 and a fragmentation block; turning fragmentation off
    // drops the count to 13, and so does turning off keep-alive and the protocol mux, which leaves
    // framing as the peer block's top.
    const std::vector<Case> cases = {
        {"defaults", [](TransportSettings&) {}, 14, true, false},
        {"no fragmentation", [](TransportSettings& s) { s.fragmentation->enabled = 0; }, 13, false, false},
        {"framing alone",
         [](TransportSettings& s) {
             s.keepAlive->enabled = 0;
             s.protoMux->enabled = 0;
         },
         13, true, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        TransportSettings settings = TransportSettings::defaults();
        item.change(settings);
        const auto groups = RpcTransportGroups::of(settings);
        connect(groups, groups);
        // Looks up channel 1:3 inside the protocol block; its layers show which switches took
        // effect.
        const auto block = a->transport->protocolBlock()->findChannel(channelLinkId(1, 3));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->fragmentation() != nullptr, item.fragmentation);
        if (!item.fragmentation) {
            // Without fragmentation the channel's bottom is the channel 1:3 adaptor itself,
            // adaptors[1].
            EXPECT_EQ(block->getBottom(), a->adaptors[1]);
        }
        PeerBlock& peer = peerBlockOf(*a);
        if (item.peerBlockIsFramingAlone) {
            EXPECT_EQ(peer.getTop(), peer.framing());
            // With keep-alive and the protocol mux off, framing hands its bytes straight to the
            // protocol block.
            EXPECT_EQ(peer.framing()->getTarget()->getStack(), a->transport->protocolBlock());
        }
        std::vector<uint8> firstFrame;
        onWire = [&](RpcEndpointSide& from, const std::vector<uint8>& bytes) {
            if (&from == a.get() && firstFrame.empty()) firstFrame = bytes;
        };
        ASSERT_EQ(a->push(3, makeRequest(1, 3)), 2000);
        carry();
        ASSERT_GT(firstFrame.size(), 3u);
        EXPECT_EQ(firstFrame[2], item.headerBytes);
        // Each assembly must still carry the request across to b.
        EXPECT_EQ(b->pullAll(3).size(), 1u);
        onWire = nullptr;
    }
}

TEST_F(RpcTransportStackTest, OpenRefusesMissingOrDisabledParts)
{
    // One capture spans the whole loop; each case clears it before it builds.
    qvtest::LogCapture log;
    struct Case
    {
        const char* name;
        std::function<void(RpcTransportGroups&)> change;
        const char16_t* logged;
        // Defaults to 2022, the result every case but the shaping one expects.
        int32 expected = 2022;
    };
    // Each case breaks one part of otherwise default groups; only the flow-control case also
    // checks a log line.
    const std::vector<Case> cases = {
        {"no transport configuration", [](RpcTransportGroups& g) { g.transportConfigs.reset(); }, nullptr},
        {"a shaping mode without an allocator", [](RpcTransportGroups& g) { g.transportConfigs->shaping->mode = 1; },
         nullptr, 2002},
        {"no channel statistics", [](RpcTransportGroups& g) { g.channelStats.reset(); }, nullptr},
        {"framing disabled", [](RpcTransportGroups& g) { g.transportConfigs->framing->enabled = 0; }, nullptr},
        {"flow control disabled", [](RpcTransportGroups& g) { g.channelConfigs->flowControl->enabled = 0; },
         u"open: failed to initialize the protocol-block"},
        // The same line again: the log's repeat filter would hold it back.
        {"channel mux disabled", [](RpcTransportGroups& g) { g.channelConfigs->channelMux->enabled = 0; }, nullptr},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        log.clear();
        RpcTransportGroups groups = RpcTransportGroups::of(TransportSettings::defaults());
        item.change(groups);
        std::unique_ptr<RpcEndpointSide> side;
        EXPECT_EQ(RpcEndpointSide::build(groups, kFirstProtocolVersion, side), item.expected);
        if (item.logged != nullptr) {
            // Counts captured entries given 3 as the first argument whose text starts with the
            // expected line; exactly one must be there.
            EXPECT_EQ(log.countStartingWith(3, item.logged), 1u);
        }
    }
}

TEST_F(RpcTransportStackTest, ChannelsAreAddedOnce)
{
    const auto groups = RpcTransportGroups::of(TransportSettings::defaults());
    // After connect, a already holds channel 1:3.
    connect(groups, groups);
    qvtest::LogCapture log;
    std::shared_ptr<RpcChannelAdaptor> second;
    // A second adaptor for the same channel pair 1:3.
    ASSERT_EQ(comm::stack::createStack(second, comm::transport::stack::ChannelIdPair{1, 3}, nullptr), 2000);
    // Adding 1:3 a second time returns 2009 and logs the failure once, while the channel already
    // there stays.
    EXPECT_EQ(a->transport->addChannel(1, 3, second), 2009);
    EXPECT_EQ(log.countStartingWith(3, u"addChannel: failed to add channel 1:3"), 1u);
    EXPECT_TRUE(a->transport->hasChannel(channelLinkId(1, 3)));
    EXPECT_FALSE(a->transport->hasChannel(channelLinkId(1, 6)));
    // The protocol block's own addChannel refuses a null adaptor with 2002.
    EXPECT_EQ(a->transport->protocolBlock()->addChannel({1, 7}, nullptr), 2002);

    // A stack built from empty groups and null parts, never opened, refuses addChannel with 2021.
    comm::transport::rpc::RpcTransportStack unopened({}, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(unopened.addChannel(1, 3, second), 2021);
}

TEST_F(RpcTransportStackTest, AdaptorNamesItselfAndLeavesTheSingleSlots)
{
    const auto groups = RpcTransportGroups::of(TransportSettings::defaults());
    connect(groups, groups);
    const RpcChannelAdaptor& adaptor = *a->adaptors[1];
    // adaptors[1] is the adaptor for channel 1:3, as its log tag shows.
    EXPECT_EQ(std::u16string(adaptor.getLogTag().text()), u"RpcChannelAdaptor[2,1:3]::");
    EXPECT_EQ(adaptor.endpointId(), a->routingPeer->getId());
    // Both single-message entry points return 2018, for a real request as for a null packet.
    EXPECT_EQ(a->adaptors[1]->serializeMessage(makeRequest(1, 3)), 2018);
    EXPECT_EQ(a->adaptors[1]->deserializePacket(nullptr), 2018);
}

struct EndToEndCase
{
    const char* name;
    // Takes the harness so one case can read the endpoint's configured transport settings and the
    // other ignore it.
    std::function<TransportSettings(const qvtest::ThreadHarness&)> settings;
};

// Reuses connect and carry from the stack fixture, with the settings chosen per parameter.
class RpcTransportEndToEndTest : public RpcTransportStackTest, public testing::WithParamInterface<EndToEndCase>
{
};

TEST_P(RpcTransportEndToEndTest, RequestsAndRepliesCrossInOrder)
{
    const TransportSettings settings = GetParam().settings(harness);
    connect(RpcTransportGroups::of(settings), RpcTransportGroups::of(settings));

    // One request and its reply, with a route that must come back intact.
    auto request = std::static_pointer_cast<RpcRequest>(makeRequest(41, 2));
    // A hop and a client id are added so the route can be compared after it has crossed both ways.
    request->header().route().hops.push_back({7, QvString(u"router"), 99});
    request->header().route().clientId = QvString(u"client");
    request->header().setChannel(3);
    ASSERT_EQ(a->push(3, request), 2000);
    carry();
    RpcMessageList atB = b->pullAll(3);
    ASSERT_EQ(atB.size(), 1u);
    ASSERT_EQ(atB[0]->getType(), kRequestMessage);
    const auto& received = static_cast<const RpcRequest&>(*atB[0]);
    EXPECT_TRUE(received.kindHeader().service == u"svc");
    EXPECT_EQ(bodyOf(received), bodyOf(*request));
    // The reply is built from the received request and sends its body back; a must see id 41,
    // priority 2, channel 3 and the route unchanged.
    ASSERT_EQ(b->push(3, std::make_shared<RpcReply>(received, nullptr, &received.body(), QvResult(2000))), 2000);
    carry();
    RpcMessageList atA = a->pullAll(3);
    ASSERT_EQ(atA.size(), 1u);
    ASSERT_EQ(atA[0]->getType(), kReplyMessage);
    EXPECT_EQ(atA[0]->getMessageId(), 41);
    EXPECT_EQ(atA[0]->getPriority(), 2);
    ASSERT_EQ(atA[0]->header().route().hops.size(), 1u);
    EXPECT_TRUE(atA[0]->header().route().hops[0].routerId == u"router");
    EXPECT_TRUE(atA[0]->header().route().clientId == u"client");
    EXPECT_EQ(atA[0]->header().getChannel(), 3);
    EXPECT_EQ(bodyOf(*atA[0]), bodyOf(*request));

    // A large body crosses in fragments (as large as the settings let a packet be).
    const uint32 large = std::min<uint32>(200000, settings.fragmentation->maxPacket - 1024);
    const RpcMessagePtr big = makeRequest(42, 3, large);
    ASSERT_EQ(a->push(4, big), 2000);
    carry();
    // The large body must arrive as one message with the same bytes after crossing in pieces.
    atB = b->pullAll(4);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(bodyOf(*atB[0]), bodyOf(*big));

    // Fifty requests over three channels arrive in order per channel.
    std::map<int32, std::vector<int32>> sent;
    for (int32 id = 100; id < 150; ++id) {
        // 3 + id % 3 spreads ids over channels 3, 4 and 5: id 100 goes to 4, 101 to 5 and 102 to
        // 3.
        const int32 channel = 3 + id % 3;
        // Body sizes vary as 1 + id * 37 % 5000; e.g. id 100 gives 3701 and id 136 gives 1 + 5032
        // % 5000 = 33.
        ASSERT_EQ(a->push(channel, makeRequest(id, 3, 1 + id * 37 % 5000)), 2000);
        sent[channel].push_back(id);
    }
    carry();
    // Only the order within each channel is compared against the order sent.
    for (const auto& [channel, ids] : sent) {
        std::vector<int32> arrived;
        for (const RpcMessagePtr& message : b->pullAll(channel)) arrived.push_back(message->getMessageId());
        EXPECT_EQ(arrived, ids) << "channel " << channel;
    }
    // a's flow control must have dropped no message over the whole test.
    EXPECT_EQ(a->transport->protocolBlock()->flowControl()->stats()->drops, 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, RpcTransportEndToEndTest,
                         testing::Values(EndToEndCase{"LayerDefaults",
                                                      [](const qvtest::ThreadHarness&) {
                                                          // Built-in layer defaults, with no harness
                                                          // configuration.
                                                          return TransportSettings::defaults();
                                                      }},
                                         EndToEndCase{"EndpointSettings",
                                                      [](const qvtest::ThreadHarness& harness) {
                                                          // The transport section of the harness
                                                          // configuration, as the gateway cross-check also
                                                          // uses.
                                                          return TransportSettings::of(harness.config()->transport);
                                                      }}),
                         [](const testing::TestParamInfo<EndToEndCase>& info) { return std::string(info.param.name); });

} // namespace rpc_transport_stack_test
