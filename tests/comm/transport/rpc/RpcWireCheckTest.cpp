// The bytes an RPC transport stack sends, read by an independent codec, and a
// reply written by that codec, read by the stack.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/comm/RpcEndpointSide.h"
#include "tests/support/RpcWireCodec.h"
#include "tests/support/comm/ThreadHarness.h"

namespace rpc_wire_check_test {

using namespace comm::routing::rpc;
using namespace qvtest::rpcwire;
using qvtest::RpcEndpointSide;
using qvtest::RpcTransportGroups;
using qvtest::TransportSettings;

// Names one parameter set; settings is a factory, not a value, because the endpoint variant needs
// the fixture's harness, which exists only once the test runs.
struct Case
{
    const char* name;
    std::function<TransportSettings(const qvtest::ThreadHarness&)> settings;
};

class RpcWireCheckTest : public testing::TestWithParam<Case>
{
protected:
    // Every test stops here unless the harness reports ready, so no settings or endpoints are
    // built against an unready harness.
    void SetUp() override { ASSERT_TRUE(harness.ready()); }
    qvtest::ThreadHarness harness;
};

std::vector<uint8> bytesOf(const std::string& text)
{
    return std::vector<uint8>(text.begin(), text.end());
}

TEST_P(RpcWireCheckTest, IndependentCodecReadsAndAnswersTheStack)
{
    const TransportSettings settings = GetParam().settings(harness);
    // The codec is given only four facts from the stack's settings: wide frames, deprecated flow
    // control, whether fragmentation is on, and the maximum piece size, so it reads and writes
    // with the layout the stack was built with.
    const WireSettings wire{settings.framing->frameType != 0, settings.flowControl->deprecated != 0,
                            settings.fragmentation->enabled != 0, settings.fragmentation->maxFragment};
    std::unique_ptr<RpcEndpointSide> a;
    ASSERT_EQ(RpcEndpointSide::build(RpcTransportGroups::of(settings), 15, a), 2000);

    QvMemStore hello;
    hello.write("hello", 5, 0);
    // Message id 9 and priority 2 set here are what the codec must find in the sent header, and
    // the reply written below carries id 9 and priority 2 back.
    auto request = std::make_shared<RpcRequest>(9, QvString(u"svc"), QvString(u"proc"), 100, nullptr, &hello);
    request->setPriority(2);
    ASSERT_EQ(a->push(3, request), 2000);
    // send() returns all bytes the stack emits now; the size check below proves they form exactly
    // one frame with nothing after it.
    const std::vector<uint8> sent = a->send();

    FrameReader reader(wire);
    std::vector<Frame> frames;
    ASSERT_TRUE(reader.feed(sent, frames));
    ASSERT_EQ(frames.size(), 1u);
    // Compared only when flow control is not deprecated: the third byte is the data field, which
    // the deprecated branch instead checks against the payload length.
    const std::vector<uint8> channelHeaders = {0x01, 0x00, static_cast<uint8>(wire.deprecatedFlowControl ? 0 : 1),
                                               0x00, 0x00, 0, 0, 0, 1, 0, 0, 0, 3, 0x00};
    ChannelPacket packet;
    bool bareAck = true;
    ASSERT_TRUE(readChannelPacket(wire, frames[0], packet, bareAck));
    EXPECT_FALSE(bareAck);
    if (wire.deprecatedFlowControl) {
        EXPECT_EQ(packet.dataField, packet.payload.size());
    } else {
        EXPECT_EQ(std::vector<uint8>(frames[0].headers.begin(), frames[0].headers.end()), channelHeaders);
    }
    EXPECT_EQ(packet.channelFirst, 1);
    EXPECT_EQ(packet.channelSecond, 3);
    EXPECT_EQ(packet.fragmentFlags, 0);
    // The prelude is 5 bytes for wide frames and 3 otherwise; prelude plus headers plus payload
    // must equal every byte sent, so any extra bytes after the frame fail the check.
    const size_t prelude = wire.wideFrames ? 5 : 3;
    EXPECT_EQ(sent.size(), prelude + frames[0].headers.size() + frames[0].payload.size());

    WireMessage message;
    ASSERT_TRUE(readMessage(packet.payload, message));
    EXPECT_EQ(message.priority, 2);
    EXPECT_EQ(message.body, bytesOf("hello"));
    QvString service;
    QvContainer route;
    int32 messageId = 0;
    EXPECT_EQ(message.header.getString(u"service", service).getCode(), 2000);
    EXPECT_TRUE(service == u"svc");
    ASSERT_EQ(message.header.getContainer(u"requestRoute", route).getCode(), 2000);
    route.getInt32(u"messageId", messageId);
    EXPECT_EQ(messageId, 9);

    QvContainer replyHeader;
    replyHeader.setString(u"contentType", QvString(u"binary"));
    replyHeader.setInt32(u"xmlBodyLength", 0);
    replyHeader.setString(u"sourceAddress", QvString(u"svc"));
    replyHeader.setResult(u"rpcError", QvResult(8000));
    replyHeader.setResult(u"rpcResult", QvResult(2000));
    QvContainer replyRoute;
    replyRoute.setInt32(u"messageId", 9);
    replyRoute.setInt32(u"currentHop", 0);
    replyRoute.setInt32(u"timeout", 100);
    replyHeader.setContainer(u"responseRoute", replyRoute);
    std::vector<uint8> body(10000);
    // The body repeats every 251 bytes, a period that does not line up with power-of-two piece
    // sizes, so a shifted or reordered piece changes the compared bytes.
    for (size_t index = 0; index < body.size(); ++index) body[index] = static_cast<uint8>(index % 251);
    // The reply comes in on channel halves 1 and 3, the same pair the request left on.
    a->receive(writeChannelFrames(wire, 1, 1, 3, writeMessage(2, replyHeader, body), 1));

    const RpcMessageList replies = a->pullAll(3);
    ASSERT_EQ(replies.size(), 1u);
    // The type is checked before the static_cast, since casting a message of any other kind to
    // RpcReply would be undefined.
    ASSERT_EQ(replies[0]->getType(), kReplyMessage);
    const auto& reply = static_cast<const RpcReply&>(*replies[0]);
    EXPECT_EQ(reply.getMessageId(), 9);
    EXPECT_EQ(reply.getPriority(), 2);
    EXPECT_EQ(reply.kindHeader().rpcError.getCode(), 8000);
    QvMemBlock received;
    ASSERT_EQ(reply.getBinaryContent(received), 2000);
    EXPECT_EQ(std::vector<uint8>(received.getData(), received.getData() + received.getSize()), body);
}

// The name generator turns each Case name into the test suffix, so runs show as LayerDefaults and
// EndpointSettings.
INSTANTIATE_TEST_SUITE_P(Settings, RpcWireCheckTest,
                         testing::Values(Case{"LayerDefaults",
                                              [](const qvtest::ThreadHarness&) { return TransportSettings::defaults(); }},
                                         Case{"EndpointSettings",
                                              [](const qvtest::ThreadHarness& harness) {
                                                  return TransportSettings::of(harness.config()->transport);
                                              }}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace rpc_wire_check_test
