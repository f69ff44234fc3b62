/*
 * Checks ThreadedCryptoHandler and CryptoDispatcher. StubHandle's handshake always writes "flight"
 * and asks for more input, and CountingListener counts the responses it gets. The fixture makes a
 * recording owner stack and a dispatcher, and threadedHandler joins a handler to the fixture
 * params, a handle and that dispatcher under the owner. The last test pairs a threaded client from
 * SSLBuilder with an inline server CryptoHandler and moves packets between them by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/io/crypto/CryptoDispatcher.h"
#include "comm/io/crypto/CryptoHandler.h"
#include "comm/io/crypto/ThreadedCryptoHandler.h"
#include "comm/io/crypto/ssl/SSLBuilder.h"
#include "comm/stack/StackLinking.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/comm/ThreadHarness.h"

namespace threaded_crypto_test {

using namespace comm::io::crypto;
namespace cs = comm::stack;

// A handle whose handshake step always wants more input and writes a fixed
// flight; nothing else is used.
class StubHandle final : public ICryptoHandle
{
public:
    CryptoMode getMode() const override { return kClientMode; }
    const SessionLayerInfo& getSessionInfo() const override { return _info; }
    bool isNameVerified() const override { return false; }
    bool isResumed() const override { return false; }
    bool isHandshakeDone() const override { return false; }
    int32 init() override { return 2000; }
    int32 close(QvMemWriter&) override { return 2000; }
    void cleanup() override {}
    // Returning eIncomplete here is why executing a handshake request on this handle gives 2013 in
    // the response test.
    int32 handshake(QvMemReader&, QvMemWriter& output, QvMemWriter&) override
    {
        output.writeBytes("flight", 6);
        return QvError::eIncomplete;
    }
    int32 encrypt(QvMemReader&, QvMemWriter&) override { return 2000; }
    int32 decrypt(QvMemReader&, QvMemWriter&) override { return 2000; }

private:
    SessionLayerInfo _info;
};

class CountingListener final : public ICryptoResponseListener
{
public:
    // Counts every response, whatever its kind or result.
    void handleResponse(const CryptoRequest&) override { ++responses; }
    int responses = 0;
};

class ThreadedCryptoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        ASSERT_EQ(cs::createStack(owner, u"Owner"), 2000);
        ASSERT_EQ(CryptoDispatcher::create(dispatcher), 2000);
    }

    std::shared_ptr<ThreadedCryptoHandler> threadedHandler(std::shared_ptr<ICryptoHandle> handle)
    {
        std::shared_ptr<ThreadedCryptoHandler> handler;
        // No upper stacks are made here, because UpperStackFactory is empty.
        EXPECT_EQ(cs::createStack(handler, params, std::move(handle), UpperStackFactory{}, dispatcher), 2000);
        handler->copyStackId(cs::StackId{owner, {}, 0, 0});
        return handler;
    }

    // Runs the thread until the condition holds (the executor answers on its
    // own thread); bounded in real time.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            harness.advanceMilliseconds(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    qvtest::ThreadHarness harness;
    std::shared_ptr<qvtest::RecordingStack> owner;
    std::shared_ptr<CryptoDispatcher> dispatcher;
    CryptoParams params = crypto_test::makeParams(kClientMode, true, crypto_test::embeddedLoader(true));
};

// A null handle or null listener gives 2002 from postRequest, registerHandle and unregisterHandle.
// A second registration of the same handle gives 2009.
TEST_F(ThreadedCryptoTest, TheDispatcherRefusesEmptyAndRepeatedRegistrations)
{
    const auto handle = std::make_shared<StubHandle>();
    const auto listener = std::make_shared<CountingListener>();
    EXPECT_EQ(dispatcher->postRequest(CryptoRequest::kHandshake, nullptr, nullptr), 2002);
    EXPECT_EQ(dispatcher->registerHandle(nullptr, listener), 2002);
    EXPECT_EQ(dispatcher->registerHandle(handle, nullptr), 2002);
    EXPECT_EQ(dispatcher->registerHandle(handle, listener), 2000);
    EXPECT_EQ(dispatcher->registerHandle(handle, listener), 2009);
    EXPECT_EQ(dispatcher->unregisterHandle(nullptr), 2002);
}

// handleMessage reaches the listener only when the request's handle is registered. A request for
// another handle, or one that arrives after unregisterHandle, is dropped without a response.
TEST_F(ThreadedCryptoTest, ResponsesReachOnlyRegisteredHandles)
{
    const auto handle = std::make_shared<StubHandle>();
    const auto other = std::make_shared<StubHandle>();
    const auto listener = std::make_shared<CountingListener>();
    ASSERT_EQ(dispatcher->registerHandle(handle, listener), 2000);
    dispatcher->handleMessage(std::make_shared<CryptoRequest>(CryptoRequest::kDecrypt, other, nullptr));
    EXPECT_EQ(listener->responses, 0);
    dispatcher->handleMessage(std::make_shared<CryptoRequest>(CryptoRequest::kDecrypt, handle, nullptr));
    EXPECT_EQ(listener->responses, 1);
    EXPECT_EQ(dispatcher->unregisterHandle(handle), 2000);
    dispatcher->handleMessage(std::make_shared<CryptoRequest>(CryptoRequest::kDecrypt, handle, nullptr));
    EXPECT_EQ(listener->responses, 1);
}

// Server mode is used so that open() posts no first handshake step. The test then executes the
// request inline and feeds the response in itself. A 2013 result must leave the handler in kNew
// with the "flight" bytes queued as one packet.
TEST_F(ThreadedCryptoTest, AHandshakeResponseOf2013QueuesItsOutputAndKeepsStateNew)
{
    const auto handle = std::make_shared<StubHandle>();
    params.mode = kServerMode;
    const auto handler = threadedHandler(handle);
    ASSERT_EQ(handler->open(nullptr), 2000);
    CryptoRequest response(CryptoRequest::kHandshake, handle, nullptr);
    response.execute();
    ASSERT_EQ(response.result(), 2013);
    handler->handleResponse(response);
    EXPECT_EQ(handler->state(), ThreadedCryptoHandler::kNew);
    cs::PacketList packets;
    handler->pull(packets);
    ASSERT_EQ(packets.size(), 1u);
    const auto bytes = qvtest::payloadBytes(*packets.front());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "flight");
    handler->close();
}

TEST_F(ThreadedCryptoTest, AfterCloseNothingIsInFlightAndLateResponsesAreDropped)
{
    const auto handler = threadedHandler(std::make_shared<StubHandle>());
    ASSERT_EQ(handler->open(nullptr), 2000);
    // In client mode, open() posts the first handshake step at once.
    EXPECT_EQ(handler->inFlight(), 1) << "the client's first handshake step";
    EXPECT_FALSE(handler->isDrained());
    handler->close();
    EXPECT_EQ(handler->inFlight(), 0);
    EXPECT_EQ(handler->state(), ThreadedCryptoHandler::kClosed);
    // The executor still answers the handshake and the release; both are dropped.
    harness.advanceMilliseconds(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Gives the executor real time and several harness turns to answer. The answers arrive after
    // close, so pull must return nothing and the owner must record nothing.
    for (int i = 0; i < 20; ++i) harness.advanceMilliseconds(1);
    cs::PacketList packets;
    handler->pull(packets);
    EXPECT_TRUE(packets.empty());
    EXPECT_TRUE(owner->outbound.empty());
}

// A threaded client against the in-memory TLS server: requests leave through
// the executor thread and the data arrives both ways.
TEST_F(ThreadedCryptoTest, AThreadedClientCompletesTheHandshakeAndCarriesData)
{
    crypto_test::EmptyCertificateStores stores;
    std::shared_ptr<ssl::SSLBuilder> builder;
    ASSERT_EQ(ssl::SSLBuilder::create(params, {}, builder), 2000);
    ASSERT_EQ(builder->build(), 2000);
    std::shared_ptr<comm::io::handler::IProtocolHandler> made;
    ASSERT_EQ(builder->createHandler(QvString(u"gw.test"), QvString(u"gw.test"), made), 2000);
    const auto client = std::dynamic_pointer_cast<ThreadedCryptoHandler>(made);
    ASSERT_TRUE(client);
    client->copyStackId(cs::StackId{owner, {}, 0, 0});

    const CryptoParams serverParams = crypto_test::makeParams(kServerMode, false, crypto_test::embeddedLoader(true));
    std::shared_ptr<CryptoHandler> server;
    ASSERT_EQ(cs::createStack(server, serverParams, crypto_test::serverHandle(crypto_test::TestAuthority::get().gateway),
                              UpperStackFactory{}),
              2000);
    ASSERT_EQ(server->open(nullptr), 2000);
    std::shared_ptr<qvtest::TestComponent> clientTop, serverTop;
    ASSERT_EQ(cs::createStack(clientTop), 2000);
    ASSERT_EQ(cs::createStack(serverTop), 2000);
    ASSERT_EQ(cs::linkStacks(clientTop, client), 2000);
    ASSERT_EQ(cs::linkStacks(serverTop, server), 2000);

    // One exchange step moves the client's output to the server, pulls the server three times, and
    // pushes anything it produced back to the client.
    const auto pump = [&] {
        cs::PacketList toServer;
        client->pull(toServer);
        if (!toServer.empty()) server->push(toServer);
        cs::PacketList toClient;
        for (int i = 0; i < 3; ++i) server->pull(toClient);
        if (!toClient.empty()) client->push(toClient);
    };
    // The handshake counts as done only when the client reaches kData. By then the counters must
    // show one connection and none ongoing.
    ASSERT_TRUE(runUntil([&] {
        pump();
        return client->state() == ThreadedCryptoHandler::kData;
    }));
    EXPECT_EQ(params.stats->ongoing, 0u);
    EXPECT_EQ(params.stats->connections, 1u);

    clientTop->send("ping", 100);
    serverTop->send("pong", 100);
    // Both directions are checked together; each top must have received exactly the other side's
    // text.
    ASSERT_TRUE(runUntil([&] {
        pump();
        return serverTop->received == "ping" && clientTop->received == "pong";
    }));
    client->close();
}

} // namespace threaded_crypto_test
