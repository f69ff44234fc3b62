// An endpoint neighbour joining the gateway peer over loopback TCP: the
// session fixture, its neighbour manager as the join handler's monitor, the
// io stacks on the harness's thread with poll policies, and the platform
// clock moved by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/io/service/IoService.h"
#include "comm/session/rpc/EPNeighbor.h"
#include "comm/session/rpc/RpcPeerController.h"
#include "comm/transport/rpc/RpcTransportStack.h"
#include "comm/transport/stack/ChannelId.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/comm/EndpointSessionFixture.h"
#include "tests/support/comm/LoopbackIoFactory.h"
#include "tests/support/comm/RpcEndpointSide.h"
#include "tests/support/comm/SocketPairDevice.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::session::rpc {
namespace {

using Records = std::vector<qvtest::GatewayConnectionRecord>;
using std::chrono::milliseconds;

// Real-time bound for runUntil and for waits on the peer.
constexpr milliseconds kWait{10000};

// Default transport settings with keep-alive off, split into the four groups the session fixture
// takes.
SessionTransportGroups transportGroups()
{
    qvtest::TransportSettings settings = qvtest::TransportSettings::defaults();
    // The peer speaks no keep-alive, and the test moves the clock by minutes.
    settings.keepAlive->enabled = 0;
    const qvtest::RpcTransportGroups groups = qvtest::RpcTransportGroups::of(settings);
    return {groups.transportConfigs, groups.transportStats, groups.channelConfigs, groups.channelStats};
}

class GatewayJoinTest : public testing::Test
{
protected:
    // Order matters: the io service is started and given its factory before the session is created
    // with id 3. makeFactory is virtual, so a TLS factory that fails to build returns null and
    // stops SetUp at the ASSERT.
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        ASSERT_EQ(ioService->start(), 2000);
        factory = makeFactory();
        ASSERT_TRUE(factory);
        ASSERT_EQ(ioService->setFactory(factory), 2000);
        ASSERT_EQ(qvtest::EndpointSessionFixture::create(3, transportGroups(), session), 2000);
    }
    // The session is released first, the harness is stepped one more millisecond, and only then is
    // the io service stopped.
    void TearDown() override
    {
        session.reset();
        harness.advanceMilliseconds(1);
        ioService->stop();
    }

    // Overridden by GatewayTlsJoinTest to give the io service a TLS-capable factory.
    virtual std::shared_ptr<qvtest::LoopbackIoFactory> makeFactory()
    {
        return std::make_shared<qvtest::LoopbackIoFactory>();
    }

    void startPeer(qvtest::GatewayJoin join, std::optional<qvtest::GatewayTls> tls = std::nullopt)
    {
        qvtest::GatewayPeerOptions options;
        options.address = "127.0.57.1";
        options.join = std::move(join);
        options.tls = std::move(tls);
        peer = std::make_unique<qvtest::GatewayPeer>(options);
        ConnectProperties properties;
        properties.sessionId = 3;
        properties.addresses.addresses = {QvString(u"gw.test")};
        properties.addresses.names = {QvString(u"gw.test")};
        properties.addresses.ips = {QvString(u"127.0.57.1")};
        properties.addresses.ports = {peer->port()};
        IRpcNeighbor* added = nullptr;
        ASSERT_EQ(session->neighbors().add(1, properties, &added), 2000);
        neighbor = static_cast<EPNeighbor*>(added);
    }

    // Runs the thread, the clock a millisecond further each time, until the
    // condition holds; bounded.
    bool runUntil(const std::function<bool()>& done)
    {
        // Each pass moves the harness clock 1 ms and sleeps 1 ms of real time, so socket traffic
        // can progress between clock steps. done() is checked once more after the loop, so a
        // condition met at the deadline still counts.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            harness.advanceMilliseconds(1);
            std::this_thread::sleep_for(milliseconds(1));
        }
        return done();
    }
    // Runs the thread as runUntil does for a while of real time (for things
    // that must not happen).
    void runFor(milliseconds span)
    {
        // Has no early exit: it always spends the whole span, for checking that something does not
        // happen.
        const auto deadline = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < deadline) {
            harness.advanceMilliseconds(1);
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
    // Counts the connections the current peer has accepted; a new peer starts from zero.
    std::size_t connections() const { return peer->connections().size(); }
    const RpcPeerController& controller() const { return *static_cast<RpcPeerController*>(neighbor->getController()); }

    std::shared_ptr<comm::io::service::IoService> ioService = std::make_shared<comm::io::service::IoService>();
    std::shared_ptr<qvtest::LoopbackIoFactory> factory;
    qvtest::ThreadHarness harness{1000000, {std::make_shared<qvtest::PollDevicePolicy>(false),
                                            std::make_shared<qvtest::PollDevicePolicy>(true), ioService}};
    std::shared_ptr<qvtest::EndpointSessionFixture> session;
    std::unique_ptr<qvtest::GatewayPeer> peer;
    EPNeighbor* neighbor = nullptr;
};

// Checks the logged connect line, then reaches kConnected. The peer must have seen one connection
// whose join request had the expected fields. The ticket name and ticket from the peer's answer
// land on the neighbour, and channels 2 to 5 exist on link 1. Disconnect must close the peer's
// record.
TEST_F(GatewayJoinTest, JoinsAndWiresTheFourChannels)
{
    qvtest::LogCapture log;
    startPeer(qvtest::GatewayJoin{});
    ASSERT_EQ(neighbor->connect(), 2000);
    // The port is rendered through QvString so it matches the text of the log line.
    const std::u16string port = QvString(static_cast<int32>(peer->port())).getText();
    EXPECT_EQ(log.count(1, u"_connect: connecting to the remote host [127.0.57.1(gw.test):" + port + u"]"), 1u);
    ASSERT_TRUE(runUntil([&] { return neighbor->getConnectivity() == kConnected; }));

    const Records records = peer->connections();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].joinRequest);
    const qvtest::GatewayJoinRequest& request = *records[0].joinRequest;
    EXPECT_TRUE(request.signature);
    EXPECT_EQ(request.length, 13);
    EXPECT_EQ(request.marker, std::optional<std::uint8_t>(2));
    EXPECT_EQ(request.version, 14);
    EXPECT_EQ(request.method, 1);
    EXPECT_EQ(request.neighborId, 1u);
    EXPECT_EQ(request.flags, 5);

    EXPECT_EQ(neighbor->getStatus(0), kStatusConnected);
    EXPECT_EQ(log.count(1, u"handleConnect: successfully connected to the remote host"), 1u);
    // Every record of the connect-initiated message must carry the session-3 controller's
    // component name.
    for (const auto& record : log.snapshot()) {
        if (record.message.starts_with(u"connect: successfully initiated connect to peer ")) {
            EXPECT_EQ(record.component, u"Session 3 RpcPeerController::");
        }
    }
    EXPECT_TRUE(neighbor->getTicketName() == u"t1");
    const QvMemStore& ticket = neighbor->getTicket();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ticket.getData()), ticket.getSize()), "12345678");
    ASSERT_TRUE(controller().transport());
    for (int32 channel = 2; channel <= 5; ++channel) {
        EXPECT_TRUE(controller().transport()->hasChannel(comm::transport::stack::channelLinkId(1, channel))) << channel;
    }
    neighbor->disconnect();
    EXPECT_TRUE(peer->waitFor([](const Records& r) { return r[0].closed; }, kWait)) << "the client closed";
}

// The first join succeeds and the peer then closes; every later attempt is cut off after its
// request, until the peer answers again at the 30 s delay. The delays double 2, 4, 8, 16, then
// stop at 30. That gives six connections: the first plus five retries, each sent as method 2 with
// the ticket "12345678" and name "t1" from the first answer.
TEST_F(GatewayJoinTest, RejoinsWithTheTicketAfterADoublingWait)
{
    startPeer(qvtest::GatewayJoin{qvtest::GatewayJoinMode::eCloseAfterAnswer});
    ASSERT_EQ(neighbor->connect(), 2000);
    ASSERT_TRUE(runUntil([&] { return neighbor->getConnectivity() == kFailed; })) << "joined, then the peer closed";
    peer->setJoin(qvtest::GatewayJoin{qvtest::GatewayJoinMode::eCloseAfterRequest});

    for (const int32 wait : {2, 4, 8, 16, 30}) {
        ASSERT_EQ(neighbor->getReconnectDelay(), wait);
        const std::size_t before = connections();
        if (wait == 30) peer->setJoin(qvtest::GatewayJoin{});
        // Timers count whole seconds: one fires within half a second of its time.
        harness.advanceMilliseconds(wait * 1000 - 600);
        runFor(milliseconds(50));
        EXPECT_EQ(connections(), before) << "not before " << wait << " s";
        harness.advanceMilliseconds(600);
        ASSERT_TRUE(runUntil([&] { return connections() == before + 1; })) << "after " << wait << " s";
        ASSERT_TRUE(runUntil([&] {
            const int32 expected = wait == 30 ? kConnected : kFailed;
            // A changed delay proves each failure moved it on; after the 30 s success it must read
            // 0.
            return neighbor->getConnectivity() == expected && neighbor->getReconnectDelay() != wait;
        })) << wait;
    }
    EXPECT_EQ(neighbor->getReconnectDelay(), 0) << "a success resets the delay";
    const Records records = peer->connections();
    ASSERT_EQ(records.size(), 6u);
    for (std::size_t index = 1; index < records.size(); ++index) {
        ASSERT_TRUE(records[index].joinRequest) << index;
        EXPECT_EQ(records[index].joinRequest->method, 2) << index;
        EXPECT_EQ(records[index].joinRequest->ticket, "12345678") << index;
        EXPECT_EQ(records[index].joinRequest->ticketName, "t1") << index;
    }
}

// For refusals 9001 and 9000, the neighbour is removed if present and re-added against a new peer.
// It must end kRefused with that code as its last failure, make no attempt in the next 60 s, and
// refuse connect with 2021.
TEST_F(GatewayJoinTest, ASecurityRefusalStopsTheNeighbour)
{
    for (const uint32 refusal : {9001u, 9000u}) {
        qvtest::GatewayJoin join;
        join.resultCode = refusal;
        if (neighbor) session->neighbors().remove(1);
        startPeer(join);
        ASSERT_EQ(neighbor->connect(), 2000);
        ASSERT_TRUE(runUntil([&] { return neighbor->getConnectivity() == kRefused; })) << refusal;
        EXPECT_EQ(neighbor->getLastFailure(), static_cast<int32>(refusal));
        harness.advanceMilliseconds(60000);
        runFor(milliseconds(50));
        EXPECT_EQ(connections(), 1u) << "no further attempt";
        EXPECT_EQ(neighbor->connect(), 2021);
    }
}

// With a 60 s idle timeout, an in-use connection survives 61 s. After clearInUse it survives 59 s
// and closes at 60 s with kStatusIdleClosed, so the idle time is counted from clearInUse, not from
// connect.
TEST_F(GatewayJoinTest, AnIdleConnectionIsClosedUnlessInUse)
{
    startPeer(qvtest::GatewayJoin{});
    neighbor->setIdleTimeout(60);
    neighbor->setInUse();
    ASSERT_EQ(neighbor->connect(), 2000);
    ASSERT_TRUE(runUntil([&] { return neighbor->getConnectivity() == kConnected; }));
    harness.advanceMilliseconds(61000);
    runFor(milliseconds(50));
    EXPECT_EQ(neighbor->getConnectivity(), kConnected) << "in use: stays open";

    neighbor->clearInUse();
    harness.advanceMilliseconds(59000);
    runFor(milliseconds(50));
    EXPECT_EQ(neighbor->getConnectivity(), kConnected);
    harness.advanceMilliseconds(1000);
    ASSERT_TRUE(runUntil([&] { return neighbor->getConnectivity() == kDisconnected; }));
    EXPECT_EQ(neighbor->getStatus(0), kStatusIdleClosed);
    EXPECT_TRUE(peer->waitFor([](const Records& r) { return r[0].closed; }, kWait));
}

// The same join through the TLS handler: the peer presents a leaf of the
// project's test CA for "gw.test" and runs the stream-version exchange.
class GatewayTlsJoinTest : public GatewayJoinTest
{
protected:
    // Builds a client-mode SSL builder from the embedded test loader. If create or build fails it
    // returns null, which SetUp's ASSERT_TRUE(factory) catches.
    std::shared_ptr<qvtest::LoopbackIoFactory> makeFactory() override
    {
        using comm::io::crypto::ssl::SSLBuilder;
        const auto params =
            crypto_test::makeParams(comm::io::crypto::kClientMode, false, crypto_test::embeddedLoader(true));
        std::shared_ptr<SSLBuilder> builder;
        if (SSLBuilder::create(params, {}, builder) != 2000 || builder->build() != 2000) return nullptr;
        return std::make_shared<qvtest::LoopbackIoFactory>(builder);
    }

    crypto_test::EmptyCertificateStores stores;
};

// The same join as JoinsAndWiresTheFourChannels through TLS: the peer records TLS as established,
// gets a signed method-1 join, and the ticket name and channels 2 to 5 appear as over plain TCP.
TEST_F(GatewayTlsJoinTest, JoinsOverTls)
{
    startPeer(qvtest::GatewayJoin{}, qvtest::GatewayTls{crypto_test::TestAuthority::get().gateway, {}, true});
    ASSERT_EQ(neighbor->connect(), 2000);
    ASSERT_TRUE(runUntil([&] { return neighbor->getConnectivity() == kConnected; }));
    const Records records = peer->connections();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].tlsEstablished);
    ASSERT_TRUE(records[0].joinRequest);
    EXPECT_TRUE(records[0].joinRequest->signature);
    EXPECT_EQ(records[0].joinRequest->method, 1);
    EXPECT_TRUE(neighbor->getTicketName() == u"t1");
    for (int32 channel = 2; channel <= 5; ++channel) {
        EXPECT_TRUE(controller().transport()->hasChannel(comm::transport::stack::channelLinkId(1, channel))) << channel;
    }
    neighbor->disconnect();
    EXPECT_TRUE(peer->waitFor([](const Records& r) { return r[0].closed; }, kWait));
}

// The peer presents the authority's otherName certificate instead of the gateway one. The
// connection must fail with eIOError, and the peer must never receive a join request.
TEST_F(GatewayTlsJoinTest, AnUntrustedGatewayFailsTheJoin)
{
    startPeer(qvtest::GatewayJoin{}, qvtest::GatewayTls{crypto_test::TestAuthority::get().otherName, {}, true});
    ASSERT_EQ(neighbor->connect(), 2000);
    ASSERT_TRUE(runUntil([&] { return neighbor->getConnectivity() == kFailed; }));
    EXPECT_EQ(neighbor->getLastFailure(), QvError::eIOError);
    EXPECT_FALSE(peer->connections()[0].joinRequest) << "nothing was sent to a gateway of another name";
}

} // namespace
} // namespace comm::session::rpc
