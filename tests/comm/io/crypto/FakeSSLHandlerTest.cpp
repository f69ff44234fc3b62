/*
 * Tests the fake-SSL handler with an initiator and an acceptor, each opened over a
 * `TestUpperFactory` and given a shared recording owner. `connect` drives the fixed exchange of
 * hello, answer and finish, checking each block's size and five-byte header, and requires that
 * both upper stacks exist once data may flow. After that, the cases check record framing,
 * reassembly of records cut across pushes, bytes that follow handshake blocks in the same push,
 * and the push code, log line and error event reported for malformed records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comm/io/crypto/FakeSSLHandler.h"
#include "comm/io/crypto/FakeSslRecords.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/ThreadHarness.h"

namespace fake_ssl_handler_test {

using namespace comm::io::crypto;
namespace cs = comm::stack;

// Concatenates the payloads in list order, so several pulled packets compare as one byte string.
std::string bytesOf(const cs::PacketList& packets)
{
    std::string bytes;
    for (const auto& packet : packets) {
        const auto data = qvtest::payloadBytes(*packet);
        bytes.append(data.begin(), data.end());
    }
    return bytes;
}

cs::PacketList packetsOf(const std::string& bytes)
{
    return {qvtest::packetOf(std::vector<uint8>(bytes.begin(), bytes.end()))};
}

std::string header(uint8 type, uint32 length)
{
    // Five bytes: the type, then 3 and 1, then the length high byte first. For example, length 300
    // gives the bytes 1 and 44.
    return {static_cast<char>(type), 3, 1, static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
}

struct End
{
    // Each end has its own factory, whose `last` is the upper component the handler made.
    std::shared_ptr<crypto_test::TestUpperFactory> upper = std::make_shared<crypto_test::TestUpperFactory>();
    std::shared_ptr<FakeSSLHandler> handler;

    std::string pullAll() const
    {
        cs::PacketList packets;
        handler->pull(packets);
        return bytesOf(packets);
    }
};

class FakeSSLHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        ASSERT_EQ(cs::createStack(owner, u"Owner"), 2000);
        // Both ends use the same owner and factory word 0, and each must open before `connect`
        // pulls from it.
        for (auto [end, role] : {std::pair{&initiator, FakeSSLHandler::kInitiator}, {&acceptor, FakeSSLHandler::kAcceptor}}) {
            ASSERT_EQ(cs::createStack(end->handler, role, UpperStackFactory{end->upper, 0}), 2000);
            end->handler->copyStackId(cs::StackId{owner, {}, 0, 0});
            ASSERT_EQ(end->handler->open(nullptr), 2000);
        }
    }

    // The fixed exchange: hello, answer, finish; checks each block's size and header.
    void connect()
    {
        const std::string hello = initiator.pullAll();
        // 102 bytes are a 5-byte header plus a 97-byte body. The answer below is 5 plus 81, giving
        // 86, and the finish is 5 plus 16, giving 21.
        ASSERT_EQ(hello.size(), 102u);
        EXPECT_EQ(hello.substr(0, 5), header(22, 97));
        EXPECT_EQ(acceptor.pullAll(), "") << "nothing before the hello";
        auto packets = packetsOf(hello);
        acceptor.handler->push(packets);
        const std::string answer = acceptor.pullAll();
        ASSERT_EQ(answer.size(), 86u);
        EXPECT_EQ(answer.substr(0, 5), header(22, 81));
        packets = packetsOf(answer);
        initiator.handler->push(packets);
        const std::string finish = initiator.pullAll();
        ASSERT_EQ(finish.size(), 21u);
        EXPECT_EQ(finish.substr(0, 5), header(22, 16));
        packets = packetsOf(finish);
        acceptor.handler->push(packets);
        for (const End* end : {&initiator, &acceptor}) {
            ASSERT_EQ(end->handler->state(), FakeSSLHandler::kData);
            ASSERT_TRUE(end->upper->last) << "the upper stack is made when data may flow";
        }
    }

    std::vector<int32> errors() const
    {
        // Only error events the owner recorded as outbound are collected, in the order they
        // arrived.
        std::vector<int32> statuses;
        for (const auto& event : owner->outbound)
            if (event.type == cs::kErrorEvent) statuses.push_back(event.status);
        return statuses;
    }

    qvtest::ThreadHarness harness;
    std::shared_ptr<qvtest::RecordingStack> owner;
    End initiator;
    End acceptor;
};

TEST_F(FakeSSLHandlerTest, EveryPacketTravelsInARecordOfItsSizePlusFive)
{
    connect();
    // Each size travels as a single record whose header carries that size. `received` is cleared
    // so each delivery is checked alone.
    for (const std::size_t size : {std::size_t{1}, std::size_t{300}, std::size_t{65535}}) {
        const std::string packet(size, 'p');
        initiator.upper->last->send(packet, size);
        const std::string record = initiator.pullAll();
        ASSERT_EQ(record.size(), size + 5);
        EXPECT_EQ(record.substr(0, 5), header(23, static_cast<uint32>(size)));
        auto packets = packetsOf(record);
        acceptor.upper->last->received.clear();
        acceptor.handler->push(packets);
        EXPECT_EQ(acceptor.upper->last->received, packet);
    }
    // Longer than a record holds: two records, delivered whole.
    const std::string large(70000, 'L');
    acceptor.upper->last->send(large, large.size());
    const std::string records = acceptor.pullAll();
    // 70000 bytes exceed what one record holds, so two records go out and two 5-byte headers add
    // 10 bytes.
    ASSERT_EQ(records.size(), large.size() + 10);
    auto packets = packetsOf(records);
    initiator.handler->push(packets);
    EXPECT_EQ(initiator.upper->last->received, large);
}

TEST_F(FakeSSLHandlerTest, RecordsCutAtRandomPointsArriveWhole)
{
    connect();
    std::string expected;
    std::string wire;
    for (int i = 0; i < 40; ++i) {
        // Sizes follow 1 + (i*37 % 500). For example, i = 14 gives 518 % 500 = 18, so the packet
        // is 19 bytes.
        const std::string packet(static_cast<std::size_t>(1 + i * 37 % 500), static_cast<char>('a' + i % 26));
        expected += packet;
        initiator.upper->last->send(packet, packet.size());
        wire += initiator.pullAll();
    }
    // A fixed seed makes the cut points, each 1 to 700 bytes, the same on every run.
    std::mt19937 random(56);
    std::size_t at = 0;
    while (at < wire.size()) {
        const std::size_t cut = std::min<std::size_t>(wire.size() - at, 1 + random() % 700);
        auto packets = packetsOf(wire.substr(at, cut));
        acceptor.handler->push(packets);
        at += cut;
    }
    EXPECT_EQ(acceptor.upper->last->received, expected);
    EXPECT_TRUE(errors().empty());
}

TEST_F(FakeSSLHandlerTest, ARecordSplitOverThreePushesIsDeliveredOnce)
{
    connect();
    const std::string packet(100, 'x');
    initiator.upper->last->send(packet, packet.size());
    const std::string record = initiator.pullAll();
    // 2 + 50 + 53 = 105 bytes, which is the 100-byte payload plus its header. Nothing may be
    // delivered until the third piece completes the record.
    for (const auto& [from, count] : {std::pair{0, 2}, {2, 50}, {52, 53}}) {
        EXPECT_TRUE(acceptor.upper->last->received.empty());
        auto packets = packetsOf(record.substr(from, count));
        acceptor.handler->push(packets);
    }
    EXPECT_EQ(acceptor.upper->last->received, packet);
    // A largest push of 100 shows the payload went up as one packet, not piece by piece.
    EXPECT_EQ(acceptor.upper->last->largestPush, packet.size());
}

TEST_F(FakeSSLHandlerTest, BytesAfterTheHelloAndAfterTheAnswerAreKept)
{
    // The whole client side in one push: hello, finish and a data record.
    const std::string hello = initiator.pullAll();
    const std::string data = header(23, 4) + "data";
    // The acceptor must consume the hello and the finish and then still deliver the trailing data
    // record from this single push.
    auto early = packetsOf(hello + std::string(fakessl::clientFinish().begin(), fakessl::clientFinish().end()) + data);
    acceptor.handler->push(early);
    EXPECT_EQ(acceptor.handler->state(), FakeSSLHandler::kData);
    ASSERT_TRUE(acceptor.upper->last);
    EXPECT_EQ(acceptor.upper->last->received, "data");

    // The server side likewise: its answer and a data record in one push.
    EXPECT_EQ(acceptor.pullAll().size(), 86u);
    // Likewise, the initiator makes its upper stack on the answer and delivers the data that
    // follows it in the same push.
    auto answerAndData = packetsOf(std::string(fakessl::serverAnswer().begin(), fakessl::serverAnswer().end()) + data);
    initiator.handler->push(answerAndData);
    ASSERT_TRUE(initiator.upper->last);
    EXPECT_EQ(initiator.upper->last->received, "data");
}

TEST_F(FakeSSLHandlerTest, TheHelloInTwoPiecesIsAnsweredAfterTheSecond)
{
    const std::string hello = initiator.pullAll();
    // Fifty of the hello's 102 bytes draw no answer. The answer appears only after the rest
    // arrives.
    auto first = packetsOf(hello.substr(0, 50));
    acceptor.handler->push(first);
    EXPECT_EQ(acceptor.pullAll(), "");
    auto second = packetsOf(hello.substr(50));
    acceptor.handler->push(second);
    EXPECT_EQ(acceptor.pullAll().size(), 86u);
}

TEST_F(FakeSSLHandlerTest, MalformedDataRecordsFailThePush)
{
    for (const std::string& bad : {header(23, 0), header(22, 4) + "hand", std::string("\x17\x03\x02\x00\x01x", 6)}) {
        // `SetUp` runs again for each input, so every malformed record meets a freshly connected
        // pair with a new owner.
        SetUp();
        connect();
        qvtest::LogCapture log;
        auto packets = packetsOf(bad);
        // Each input must fail the push with 2022, log exactly one line at level 3 with this
        // prefix, and send the owner a single error event with status 2010.
        EXPECT_EQ(acceptor.handler->push(packets), 2022);
        EXPECT_EQ(log.countStartingWith(3, u"push: error processing fake-ssl data"), 1u);
        EXPECT_EQ(errors(), std::vector<int32>{2010});
    }
}

TEST_F(FakeSSLHandlerTest, WithoutAnUpperStackFactoryOpenIs2021)
{
    std::shared_ptr<FakeSSLHandler> handler;
    ASSERT_EQ(cs::createStack(handler, FakeSSLHandler::kInitiator, UpperStackFactory{}), 2000);
    // Creation succeeds without a factory. Only `open` fails, with 2021.
    EXPECT_EQ(handler->open(nullptr), 2021);
}

} // namespace fake_ssl_handler_test
