// The gateway peer's join mode: its answers against hand-written bytes, then
// the peer over TCP and TLS with a raw client.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/peers/RawClient.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/GatewayRpcSession.h"
#include "tests/support/RpcWireCodec.h"

namespace qvtest {
namespace {

using Records = std::vector<GatewayConnectionRecord>;

// Narrows each value to one char so that frames containing zero bytes can be written inline, where
// a string literal would stop at the first zero.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int value : values) out.push_back(static_cast<char>(value));
    return out;
}

// "JOIN" and the 13-byte method-1 request of neighbour 7 with flags 5.
const std::string kJoinRequest =
    "JOIN" + bytes({0x00, 0x0D, 0x02, 0x00, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x07, 0x05, 0x00, 0x00});

// Each row pairs a request and the peer's configured answer with the exact bytes gatewayJoinAnswer
// must produce. A default GatewayJoin answers method 1 with 32 bytes: "JOIN", fourteen fixed
// bytes, the text "t1" and "12345678" with bytes before each, and two zero bytes at the end.
TEST(GatewayJoinPeerTest, AnswersAsWrittenByHand)
{
    GatewayJoinRequest join;
    join.signature = true;
    join.method = 1;
    // rejoin and unsigned13 are copies of join that change one request field each, so each row's
    // request differs from the first in one respect.
    GatewayJoinRequest rejoin = join;
    rejoin.method = 2;
    GatewayJoinRequest unsigned13 = join;
    unsigned13.signature = false;
    GatewayJoin refuse;
    refuse.resultCode = 9001;
    // The empty ticket name adds no text to the answer, which the "" in the third row's bytes
    // marks.
    refuse.ticketName = "";

    struct Row { const char* name; GatewayJoinRequest request; GatewayJoin answer; std::string bytes; };
    const Row rows[] = {
        {"method 1 carries the ticket", join, GatewayJoin{},
         "JOIN" + bytes({0x00, 0x1C, 0x02, 0x00, 0x0E, 0x01, 0x00, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x00, 0x02}) + "t1" +
             bytes({0x00, 0x08}) + "12345678" + bytes({0x00, 0x00})},
        {"method 2 carries none", rejoin, refuse,
         "JOIN" + bytes({0x00, 0x10, 0x02, 0x00, 0x0E, 0x02, 0x00, 0x00, 0x23, 0x29, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00})},
        {"no signature without one in the request", unsigned13, refuse,
         bytes({0x00, 0x1A, 0x02, 0x00, 0x0E, 0x01, 0x00, 0x00, 0x23, 0x29, 0x00, 0x00, 0x00, 0x00}) + "" +
             bytes({0x00, 0x08}) + "12345678" + bytes({0x00, 0x00})},
    };
    // The row's name labels any failing comparison.
    for (const Row& row : rows) EXPECT_EQ(gatewayJoinAnswer(row.request, row.answer), row.bytes) << row.name;
}

TEST(GatewayJoinPeerTest, ReadsTheRequestsFields)
{
    // The parser gets the frame without its four-byte "JOIN" prefix. It must read back length 13,
    // marker 2 and version 14 along with the method, neighbour and flags named above.
    const auto join = parseGatewayJoinRequest(std::string_view(kJoinRequest).substr(4), true);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->length, 13);
    EXPECT_EQ(join->marker, std::optional<std::uint8_t>(2));
    EXPECT_EQ(join->version, 14);
    EXPECT_EQ(join->method, 1);
    EXPECT_EQ(join->neighborId, 7u);
    EXPECT_EQ(join->flags, 5);

    // A method-2 frame that goes on to carry the ticket name "t1" and the ticket "abc", which the
    // parser must return as strings.
    const std::string rejoinFrame = bytes({0x00, 0x18, 0x02, 0x00, 0x0E, 0x02, 0x00, 0x00, 0x00, 0x07, 0x05, 0x00, 0x00,
                                           0x00, 0x02}) + "t1" + bytes({0x00, 0x03}) + "abc" + bytes({0x00, 0x00});
    const auto rejoin = parseGatewayJoinRequest(rejoinFrame, true);
    ASSERT_TRUE(rejoin);
    EXPECT_EQ(rejoin->ticketName, "t1");
    EXPECT_EQ(rejoin->ticket, "abc");
    // The byte list ahead of "t1" is fifteen bytes long, so cutting at sixteen leaves only its
    // 't'. The parser must then return nothing rather than a partial request.
    EXPECT_FALSE(parseGatewayJoinRequest(rejoinFrame.substr(0, 16), true)) << "a field past the frame";
}

TEST(GatewayJoinPeerTest, AnswersAJoinAndCountsWhatFollows)
{
    GatewayPeerOptions options;
    options.address = "127.0.57.1";
    options.join = GatewayJoin{};
    GatewayPeer gateway(options);
    RawClient client(gateway.address(), gateway.port());
    client.send(kJoinRequest);
    // A default join gets the same 32 bytes as the first hand-written row, so the last six are the
    // tail of "12345678" followed by the two zero bytes.
    const std::string answer = client.readExactly(32);
    EXPECT_EQ(answer.substr(0, 4), "JOIN");
    EXPECT_EQ(answer.substr(26, 6), bytes({'5', '6', '7', '8', 0, 0}));
    client.send("rpc bytes");
    // "rpc bytes" is nine characters, so the count reaching 9 shows the peer kept reading the
    // connection after sending its answer.
    ASSERT_TRUE(gateway.waitFor([](const Records& r) { return r[0].bytesAfterJoin == 9; }, kRawClientWait));
    const GatewayConnectionRecord record = gateway.connections()[0];
    ASSERT_TRUE(record.joinRequest);
    EXPECT_TRUE(record.joinRequest->signature);
    EXPECT_EQ(record.joinRequest->neighborId, 7u);
    EXPECT_TRUE(record.joinAnswered);
    client.close();
    EXPECT_TRUE(gateway.waitFor([](const Records& r) { return r[0].closed; }, kRawClientWait));
}

TEST(GatewayJoinPeerTest, ClosingModes)
{
    // eCloseAfterRequest closes without writing, so readToEnd gets nothing; eCloseAfterAnswer
    // sends the 32-byte answer first. In both modes the closed record must still hold the parsed
    // request.
    for (const GatewayJoinMode mode : {GatewayJoinMode::eCloseAfterRequest, GatewayJoinMode::eCloseAfterAnswer}) {
        GatewayPeerOptions options;
        options.address = "127.0.57.1";
        options.join = GatewayJoin{mode};
        GatewayPeer gateway(options);
        RawClient client(gateway.address(), gateway.port());
        client.send(kJoinRequest);
        const std::string got = client.readToEnd();
        EXPECT_EQ(got.size(), mode == GatewayJoinMode::eCloseAfterAnswer ? 32u : 0u);
        EXPECT_TRUE(gateway.waitFor([](const Records& r) { return r[0].closed && r[0].joinRequest; }, kRawClientWait));
    }
}

TEST(GatewayJoinPeerTest, NoAnswerAndADelayedOne)
{
    GatewayPeerOptions options;
    options.address = "127.0.57.1";
    options.join = GatewayJoin{GatewayJoinMode::eNoAnswer};
    GatewayPeer silent(options);
    RawClient waiting(silent.address(), silent.port());
    waiting.send(kJoinRequest);
    // Waits until the peer has parsed the request before checking that nothing came back, so an
    // empty socket cannot just be an answer still on its way.
    ASSERT_TRUE(silent.waitFor([](const Records& r) { return !r.empty() && r[0].joinRequest; }, kRawClientWait));
    EXPECT_EQ(waiting.bytesWaiting(), 0u);
    EXPECT_FALSE(silent.connections()[0].joinAnswered);

    // The same options then start a second peer whose answer is held back 50 ms, and readExactly
    // must still receive it.
    options.join = GatewayJoin{GatewayJoinMode::eDelayAnswer};
    options.join->delay = std::chrono::milliseconds(50);
    GatewayPeer delayed(options);
    RawClient client(delayed.address(), delayed.port());
    client.send(kJoinRequest);
    EXPECT_EQ(client.readExactly(32).substr(0, 4), "JOIN");
}

// After the join the peer answers RPC calls, and keeps them in the
// connection's record only when its options say so; keep-alives are counted
// either way.
TEST(GatewayJoinPeerTest, AnswersCallsAfterTheJoinRecordingThemWhenAsked)
{
    // The call uses the wire settings of the gateway's RPC endpoint and carries messageId 41 in
    // its request route, which the record later reports.
    const rpcwire::WireSettings wire = GatewayRpcSession::endpointWire();
    QvContainer route;
    route.setInt32(u"messageId", 41);
    route.setInt32(u"timeout", 30);
    QvContainer header;
    header.setString(u"service", QvString(u"REMOTELOGGING.1"));
    header.setString(u"procedure", QvString(u"test"));
    header.setContainer(u"requestRoute", route);
    header.setString(u"contentType", QvString(u"binary"));
    const std::vector<std::uint8_t> call = rpcwire::writeChannelFrames(
        wire, GatewayRpcSession::kProtocolId, 1, 4, rpcwire::writeMessage(1, header, {}), 0);
    const std::vector<std::uint8_t> keepAlive = rpcwire::writeKeepAlive(wire);
    // The keep-alive goes ahead of the call in the same send, so the peer must split both out of
    // one byte stream.
    std::string stream(keepAlive.begin(), keepAlive.end());
    stream.append(call.begin(), call.end());

    // Runs once with recording and once without; the answer on the wire must be the same either
    // way.
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record ? "recording" : "not recording");
        GatewayPeerOptions options;
        options.address = "127.0.57.1";
        options.join = GatewayJoin{};
        options.rpc = GatewayRpcOptions{};
        options.rpc->record = record;
        GatewayPeer gateway(options);
        RawClient client(gateway.address(), gateway.port());
        client.send(kJoinRequest);
        ASSERT_EQ(client.readExactly(32).substr(0, 4), "JOIN");
        client.send(stream);

        const std::string prelude = client.readExactly(4);
        // The answer's first four bytes are a big-endian total length that includes themselves. A
        // prelude of 00 00 00 30 means 48 bytes, so 44 more are read.
        const std::size_t size = (std::size_t{static_cast<std::uint8_t>(prelude[0])} << 24) |
                                 (std::size_t{static_cast<std::uint8_t>(prelude[1])} << 16) |
                                 (std::size_t{static_cast<std::uint8_t>(prelude[2])} << 8) |
                                 static_cast<std::uint8_t>(prelude[3]);
        // Above 4 so that size - 4 cannot wrap around to a huge read.
        ASSERT_GT(size, 4u);
        const std::string answer = prelude + client.readExactly(size - 4);
        rpcwire::FrameReader reader(wire);
        std::vector<rpcwire::Frame> frames;
        // The whole answer must decode as exactly one frame.
        ASSERT_TRUE(reader.feed(std::vector<std::uint8_t>(answer.begin(), answer.end()), frames));
        ASSERT_EQ(frames.size(), 1u);
        rpcwire::ChannelPacket packet;
        // Starts as true so that the later false proves readChannelPacket cleared it for a packet
        // carrying a message.
        bool bareAck = true;
        ASSERT_TRUE(rpcwire::readChannelPacket(wire, frames[0], packet, bareAck));
        EXPECT_FALSE(bareAck);
        rpcwire::WireMessage message;
        ASSERT_TRUE(rpcwire::readMessage(packet.payload, message));
        QvResult rpcError;
        // The header's rpcError lookup must report code 2000, and the result it fills must carry
        // 8000, the same code the record gives as the call's answer.
        ASSERT_EQ(message.header.getResult(u"rpcError", rpcError).getCode(), 2000);
        EXPECT_EQ(rpcError.getCode(), 8000);

        // The record is written before the answer goes out.
        const GatewayConnectionRecord seen = gateway.connections()[0];
        // The keep-alive is counted in both runs; only the call's entry depends on the record
        // option.
        EXPECT_EQ(seen.rpcKeepAlivesReceived, 1);
        if (record) {
            ASSERT_EQ(seen.rpcRequests.size(), 1u);
            EXPECT_EQ(seen.rpcRequests[0].messageId, 41);
            EXPECT_EQ(seen.rpcRequests[0].answeredWith, 8000);
        } else {
            EXPECT_TRUE(seen.rpcRequests.empty());
        }
    }
}

}  // namespace
}  // namespace qvtest
