/*
 * Tests the TLS crypto handler by pairing a client made through the SSL builder with a server made
 * over an in-memory TLS handle, each linked under a test component that sends and records
 * plaintext. Helpers move whatever one side can pull into a single push on the other, and
 * `establish` repeats that until both sides are in the data state. The cases check the first
 * flight, data that arrives with the last handshake bytes, close alerts under `enableClose`, the
 * `ongoing` statistic on early shutdown and close, and that pushed records and pulled plaintext
 * are coalesced into one buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/io/crypto/CryptoHandler.h"
#include "comm/io/crypto/ssl/CryptoFactory.h"
#include "comm/io/crypto/ssl/SSLBuilder.h"
#include "comm/stack/StackLinking.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/comm/ThreadHarness.h"

namespace crypto_handler_test {

using namespace comm::io::crypto;
namespace cs = comm::stack;

// Counts the decrypt calls of the handle it wraps.
class CountingHandle final : public ICryptoHandle
{
public:
    explicit CountingHandle(std::shared_ptr<ICryptoHandle> inner) : _inner(std::move(inner)) {}
    CryptoMode getMode() const override { return _inner->getMode(); }
    const SessionLayerInfo& getSessionInfo() const override { return _inner->getSessionInfo(); }
    bool isNameVerified() const override { return _inner->isNameVerified(); }
    bool isResumed() const override { return _inner->isResumed(); }
    bool isHandshakeDone() const override { return _inner->isHandshakeDone(); }
    int32 init() override { return _inner->init(); }
    int32 close(QvMemWriter& output) override { return _inner->close(output); }
    void cleanup() override { _inner->cleanup(); }
    int32 handshake(QvMemReader& input, QvMemWriter& output, QvMemWriter& extra) override
    {
        return _inner->handshake(input, output, extra);
    }
    int32 encrypt(QvMemReader& plaintext, QvMemWriter& output) override { return _inner->encrypt(plaintext, output); }
    int32 decrypt(QvMemReader& ciphertext, QvMemWriter& output) override
    {
        // Counted before forwarding, so a call is counted even when the wrapped handle fails it.
        ++decrypts;
        return _inner->decrypt(ciphertext, output);
    }

    // Public so a test can take a reading after the handshake and compare the growth across one
    // push.
    int decrypts = 0;

private:
    std::shared_ptr<ICryptoHandle> _inner;
};

struct Side
{
    CryptoParams params;
    std::shared_ptr<CryptoHandler> handler;
    std::shared_ptr<qvtest::TestComponent> top;
};

class CryptoHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        // The owner's id is given to every handler in `_place`, so each test starts from a fresh
        // owner.
        ASSERT_EQ(cs::createStack(owner, u"Owner"), 2000);
    }

    // A client handler made by a builder that trusts the embedded test set.
    Side makeClient(bool enableClose = true, std::shared_ptr<CountingHandle>* counting = nullptr)
    {
        // Each side gets fresh config and stats from `makeParams`, so the statistics checks below
        // read one side only.
        Side side{crypto_test::makeParams(kClientMode, false, crypto_test::embeddedLoader(true)), nullptr, nullptr};
        side.params.config->enableClose = enableClose ? 1 : 0;
        std::shared_ptr<ssl::SSLBuilder> builder;
        EXPECT_EQ(ssl::SSLBuilder::create(side.params, {}, builder), 2000);
        EXPECT_EQ(builder->build(), 2000);
        std::shared_ptr<comm::io::handler::IProtocolHandler> made;
        // With `counting`, the handle is made from the builder's factory directly, with an empty
        // server id, and wrapped before the handler is built on it. This way every decrypt the
        // handler performs passes through the wrapper.
        if (counting) {
            std::shared_ptr<ICryptoHandle> handle;
            QvMemStore serverId;
            EXPECT_EQ(builder->factory()->createHandle(serverId, QvString(u"gw.test"), handle), 2000);
            *counting = std::make_shared<CountingHandle>(handle);
            EXPECT_EQ(builder->createHandler(*counting, made), 2000);
        } else {
            EXPECT_EQ(builder->createHandler(QvString(u"gw.test"), QvString(u"gw.test"), made), 2000);
        }
        // The cast yields null if the builder made some other handler type, and `_place` then
        // fails the test.
        side.handler = std::dynamic_pointer_cast<CryptoHandler>(made);
        _place(side);
        return side;
    }

    Side makeServer()
    {
        Side side{crypto_test::makeParams(kServerMode, false, crypto_test::embeddedLoader(true)), nullptr, nullptr};
        // The server handle presents the gateway leaf issued by the test CA, which the client's
        // embedded test set trusts. The upper stack factory is empty because the test links its
        // own component above.
        EXPECT_EQ(cs::createStack(side.handler, side.params,
                                  crypto_test::serverHandle(crypto_test::TestAuthority::get().gateway),
                                  UpperStackFactory{}),
                  2000);
        EXPECT_EQ(side.handler->open(nullptr), 2000);
        _place(side);
        return side;
    }

    // Everything the sender has to send, handed to the receiver in one push.
    static bool transfer(const Side& from, const Side& to)
    {
        cs::PacketList packets;
        // Up to four pulls are gathered into one list, so that output released over several pulls
        // reaches the peer in one push.
        for (int i = 0; i < 4; ++i) from.handler->pull(packets);
        if (packets.empty()) return false;
        to.handler->push(packets);
        return true;
    }

    static void establish(const Side& client, const Side& server)
    {
        // At most ten rounds, each a client-to-server transfer followed by the reverse. The loop
        // ends early once both handlers report state 1.
        for (int round = 0; round < 10 && (client.handler->state() != 1 || server.handler->state() != 1); ++round) {
            transfer(client, server);
            transfer(server, client);
        }
        ASSERT_EQ(client.handler->state(), CryptoHandler::kData);
        ASSERT_EQ(server.handler->state(), CryptoHandler::kData);
    }

    qvtest::ThreadHarness harness;
    crypto_test::EmptyCertificateStores stores;
    std::shared_ptr<qvtest::RecordingStack> owner;

private:
    void _place(Side& side)
    {
        ASSERT_TRUE(side.handler);
        // The owner's stack id is copied into the handler before the component above is linked.
        side.handler->copyStackId(cs::StackId{owner, {}, 0, 0});
        ASSERT_EQ(cs::createStack(side.top), 2000);
        // The component is linked above the handler, so `top->send` feeds the handler's outbound
        // side and decrypted data lands in `top->received`.
        ASSERT_EQ(cs::linkStacks(side.top, side.handler), 2000);
    }
};

TEST_F(CryptoHandlerTest, AClientOpensWithItsFirstFlightAndAServerWithNothing)
{
    const Side client = makeClient();
    const Side server = makeServer();
    // The client has its first flight waiting before it has received anything. The server has
    // nothing to send until a hello arrives.
    EXPECT_FALSE(client.handler->isDrained()) << "the client hello waits before any byte came";
    EXPECT_TRUE(server.handler->isDrained());
    cs::PacketList nothing;
    server.handler->pull(nothing);
    EXPECT_TRUE(nothing.empty());
    for (const Side* side : {&client, &server}) {
        // Before the handshake, each side counts one connection and one handshake in progress.
        // After `establish`, in-progress returns to zero.
        EXPECT_EQ(side->params.stats->ongoing, 1u);
        EXPECT_EQ(side->params.stats->connections, 1u);
    }

    establish(client, server);
    for (const Side* side : {&client, &server}) EXPECT_EQ(side->params.stats->ongoing, 0u);
    client.top->send("ping from the client", 7);
    ASSERT_TRUE(transfer(client, server));
    EXPECT_EQ(server.top->received, "ping from the client");
    server.top->send("pong", 100);
    ASSERT_TRUE(transfer(server, client));
    EXPECT_EQ(client.top->received, "pong");
}

TEST_F(CryptoHandlerTest, APushThatEndsTheHandshakeDeliversTheDataThatCameWithIt)
{
    const Side client = makeClient();
    const Side server = makeServer();
    // Transfers stop as soon as the server reaches data. The client therefore has not yet seen the
    // server's final handshake bytes.
    for (int round = 0; round < 10 && server.handler->state() != CryptoHandler::kData; ++round) {
        transfer(client, server);
        if (server.handler->state() != CryptoHandler::kData) transfer(server, client);
    }
    ASSERT_EQ(server.handler->state(), CryptoHandler::kData);
    ASSERT_EQ(client.handler->state(), CryptoHandler::kNew) << "the client still waits for the server's answer";

    server.top->send("first data", 100);
    // One push carries both the server's last handshake bytes and the data record. It moves the
    // client to data and delivers "first data" in the same call.
    ASSERT_TRUE(transfer(server, client));
    EXPECT_EQ(client.handler->state(), CryptoHandler::kData);
    EXPECT_EQ(client.top->received, "first data");
}

TEST_F(CryptoHandlerTest, APeerCloseAlertStillDeliversTheBytesBeforeItThenCloses)
{
    const Side client = makeClient();
    const Side server = makeServer();
    establish(client, server);

    server.top->send("last words", 100);
    cs::PacketList packets;
    // The data record is pulled first and the close alert after the shutdown, so both sit in one
    // list in that order.
    server.handler->pull(packets);
    server.handler->handleInbound(cs::ShutdownEvent());
    server.handler->pull(packets);
    ASSERT_EQ(packets.size(), 2u) << "the data record and the close alert";
    EXPECT_TRUE(server.handler->isSettled());

    client.handler->push(packets);
    EXPECT_EQ(client.top->received, "last words");
    EXPECT_EQ(client.handler->state(), CryptoHandler::kClosed);
}

TEST_F(CryptoHandlerTest, ShutdownQueuesACloseAlertOnlyWithEnableClose)
{
    // Each pass builds a fresh pair, so the first pass's closed client cannot affect the second.
    for (const bool enableClose : {true, false}) {
        SCOPED_TRACE(enableClose ? "enableClose 1" : "enableClose 0");
        const Side client = makeClient(enableClose);
        const Side server = makeServer();
        establish(client, server);
        client.handler->handleInbound(cs::ShutdownEvent());
        EXPECT_EQ(client.handler->state(), CryptoHandler::kClosing);
        cs::PacketList alert;
        client.handler->pull(alert);
        // The handler enters closing either way, but an alert is queued only when `enableClose` is
        // 1.
        EXPECT_EQ(alert.size(), enableClose ? 1u : 0u);
        EXPECT_TRUE(client.handler->isSettled());
    }
}

TEST_F(CryptoHandlerTest, OngoingNeverGoesBelowZeroForAnUnfinishedHandshake)
{
    const Side client = makeClient();
    const Side other = makeClient();
    // A handler closed before its hello was ever pulled must still leave in-progress at zero.
    other.handler->close();
    EXPECT_EQ(other.params.stats->ongoing, 0u);
    ASSERT_EQ(client.params.stats->ongoing, 1u);
    cs::PacketList hello;
    client.handler->pull(hello);
    ASSERT_FALSE(hello.empty());
    // Shutdown in the middle of the handshake takes in-progress from 1 to 0. The two closes after
    // it must not take it lower.
    client.handler->handleInbound(cs::ShutdownEvent());
    EXPECT_EQ(client.params.stats->ongoing, 0u);
    client.handler->close();
    client.handler->close();
    EXPECT_EQ(client.params.stats->ongoing, 0u);
    cs::PacketList none;
    client.handler->pull(none);
    EXPECT_TRUE(none.empty()) << "no alert before a session exists";
}

TEST_F(CryptoHandlerTest, FivePacketsPushedAtOnceAreDecryptedAsOneBuffer)
{
    std::shared_ptr<CountingHandle> counting;
    const Side client = makeClient(true, &counting);
    const Side server = makeServer();
    establish(client, server);
    // Decrypts made during the handshake are excluded by taking this reading after `establish`.
    const int before = counting->decrypts;

    cs::PacketList records;
    for (int i = 0; i < 5; ++i) {
        server.top->send("packet" + std::to_string(i), 100);
        // One send and one pull per message gives five separate records in the list.
        server.handler->pull(records);
    }
    ASSERT_EQ(records.size(), 5u);
    client.handler->push(records);
    // All five records are handed to a single decrypt call as one buffer, and the plaintext goes
    // up as one packet of 35 bytes.
    EXPECT_EQ(counting->decrypts - before, 1);
    EXPECT_EQ(client.top->received, "packet0packet1packet2packet3packet4");
    EXPECT_EQ(client.top->largestPush, client.top->received.size()) << "one plaintext packet went up";
}

// A stack above that releases a little per pull (a fragmentation layer's
// budget) still has everything it may send now leave in one encrypted buffer,
// one write, up to the coalescing bound; what is past the bound waits.
TEST_F(CryptoHandlerTest, WhatTheStackAboveReleasesOverSeveralPullsLeavesInOneBuffer)
{
    struct Case
    {
        std::size_t queuedBytes;
        std::size_t sentBytes;
    };
    // 20000 bytes fit under the coalescing bound and all leave. Of 102400 queued bytes, only
    // `kLargestCoalescedPull` leave, and the rest stay queued above.
    const Case cases[] = {{20000, 20000}, {100 * 1024, kLargestCoalescedPull}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queuedBytes);
        const Side client = makeClient();
        const Side server = makeServer();
        establish(client, server);
        // The component above releases 4096 bytes per pull, so one handler pull has to gather
        // several of its releases.
        server.top->pullBytes = 4096;
        std::string bytes(c.queuedBytes, 'b');
        // The repeating a..z pattern makes any misordered or missing slice show in the prefix
        // comparison.
        for (std::size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<char>('a' + index % 26);
        server.top->send(bytes, 4096);
        cs::PacketList records;
        server.handler->pull(records);
        ASSERT_EQ(records.size(), 1u);
        client.handler->push(records);
        EXPECT_EQ(client.top->received, bytes.substr(0, c.sentBytes));
        // The queue above is empty only in the case where everything fit under the bound.
        EXPECT_EQ(server.top->queued.empty(), c.sentBytes == c.queuedBytes);
    }
}

} // namespace crypto_handler_test
