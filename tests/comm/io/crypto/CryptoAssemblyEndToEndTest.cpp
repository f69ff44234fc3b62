/*
 * Runs the secure io assembly end to end against a local gateway peer speaking TLS, once with the
 * plain crypto handler and once with the threaded one. SecureIoThread assembles services with
 * crypto on and test certificates allowed, builds a JInet io service over a JScheduler adapter and
 * runs it in a thread harness. It can also hold a test certificate policy for its lifetime.
 * assemble() builds the io stack for the gateway's port, checks which handler sits on it and
 * stacks a test component above, so the component's pings pass through the crypto handler. The
 * tests cover a full exchange and close, handshake failures and a silent peer.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "comm/io/crypto/CryptoHandler.h"
#include "comm/io/crypto/ThreadedCryptoHandler.h"
#include "comm/io/socket/SocketAssembly.h"
#include "comm/thread/service/IoStackAccess.h"
#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"
#include "sockets/LinkSec/Crypto/SimpleCertificatePolicy.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/comm/io/jinet/GatewaySession.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/sockets/GatewayTlsPki.h"

namespace crypto_assembly_end_to_end_test {

using namespace comm::io;
namespace cs = comm::stack;
using comm::io::jinet::test::GatewaySession;
using comm::io::jinet::test::kGatewayAddress;
using stack::IoStack;

// The socket library's connect stage pings the gateway this many times in the
// clear before it hands over a socket whose TLS the caller runs.
constexpr int kConnectStagePings = 3;

// A secure assembly of the gateway: its name-list entry is the name its
// certificate must carry.
std::shared_ptr<socket::SocketAssembly> secureAssembly(uint16 port)
{
    comm::config::ServerAddresses servers;
    servers.addresses = {QvString(u"gw.test")};
    servers.names = {QvString(u"gw.test")};
    servers.ips = {QvString(u"127.0.55.2")};
    servers.ports = {port};
    servers.hostIndex = -1;
    // Device type 0 with the final flag set to true makes the assembly secure, so assembly puts a
    // crypto handler on the stack.
    return std::make_shared<socket::SocketAssembly>(net::IoSystem{}, servers, QvString(), 0, true);
}

// An io thread whose JInet io service assembles with crypto on.
class SecureIoThread
{
public:
    // Every member, _policy included, is initialised before the body runs, so the test certificate
    // policy is in place before the services are assembled.
    SecureIoThread(int32 sessionId, bool threaded, bool testSet)
        : _policy(testSet ? std::make_shared<comm::crypto::SimpleCertificatePolicy>(0) : nullptr)
    {
        qvtest::assembleServices(records);
        // The crypto and security settings are written before the io service is constructed from
        // this config.
        records.config->io.crypto->enabled = 1;
        records.config->io.crypto->threaded = threaded ? 1 : 0;
        records.config->io.security->allowTestCerts = 1;
        adapter = std::make_shared<socket::JSchedulerAdapter>(std::make_shared<sockets::jscheduler::JScheduler>());
        service = std::make_shared<jinet::JInetIoService>(records.config->io, records.stats->io, adapter, sessionId);
        harness = std::make_unique<qvtest::ThreadHarness>(
            1000000, qvtest::ThreadHarness::IoSetup{std::make_shared<socket::JInetReadPolicy>(adapter),
                                                    std::make_shared<socket::JInetWritePolicy>(adapter), service});
        // Installed, and so started, on the io thread: a threaded builder answers there.
        started = harness->ready() ? QvError::eNoError : QvError::ePreconditionFailed;
    }
    // After stopping the service, the destructor advances the clock once so the io thread gets a
    // turn before the members are destroyed.
    ~SecureIoThread()
    {
        service->stop();
        harness->advanceMilliseconds(1);
    }

    // Steps the harness one millisecond at a time until done holds or the wall-clock limit passes.
    // In threaded mode it also sleeps 200 microseconds per step, giving the crypto worker time to
    // run. done() is checked once more at the end, so a result reached just at the deadline still
    // counts.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            harness->advanceMilliseconds(1);
            if (records.config->io.crypto->threaded) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }

    const crypto::CryptoStats& cryptoStats() const { return *records.stats->io.crypto; }

    qvtest::AssembledServices records;
    std::shared_ptr<socket::JSchedulerAdapter> adapter;
    std::shared_ptr<jinet::JInetIoService> service;
    std::unique_ptr<qvtest::ThreadHarness> harness;
    int32 started = 0;

private:
    crypto_test::ScopedPolicy _policy;
};

struct Connection
{
    std::shared_ptr<IoStack> ioStack;
    std::shared_ptr<qvtest::RecordingStack> owner;
    std::shared_ptr<qvtest::TestComponent> top;

    // Collects the status of every error event recorded in the owner stack's outbound list.
    std::vector<int32> errors() const
    {
        std::vector<int32> statuses;
        for (const auto& event : owner->outbound)
            if (event.type == cs::kErrorEvent) statuses.push_back(event.status);
        return statuses;
    }
};

// Assembles the secure connection, checks that a TLS handler sits on it and
// puts a test component above.
void assemble(uint16 port, bool threaded, Connection& out)
{
    // The secure assembly yields a single component, the crypto handler, and its class depends on
    // the threaded setting.
    ASSERT_EQ(comm::thread::service::assembleIoStack(secureAssembly(port), out.ioStack), 2000);
    ASSERT_EQ(cs::createStack(out.owner, u"Owner"), 2000);
    out.ioStack->copyStackId(cs::StackId{out.owner, {}, 0, 0});
    ASSERT_EQ(out.ioStack->componentCount(), 1u);
    cs::StackPtr handler;
    out.ioStack->getTop(handler);
    if (threaded) {
        EXPECT_TRUE(std::dynamic_pointer_cast<crypto::ThreadedCryptoHandler>(handler));
    } else {
        EXPECT_TRUE(std::dynamic_pointer_cast<crypto::CryptoHandler>(handler));
    }
    ASSERT_EQ(cs::createStack(out.top), 2000);
    ASSERT_EQ(out.ioStack->addComponent(out.top), 2000);
}

qvtest::GatewayPeerOptions gatewayOptions(const qvtest::TestCertificate& leaf)
{
    qvtest::GatewayPeerOptions options;
    options.address = kGatewayAddress;
    // The peer's TLS options carry the leaf certificate it presents and the number of plain pings
    // it answers before TLS.
    options.tls = qvtest::GatewayTls{leaf, {}, true, kConnectStagePings};
    options.lifetime = std::chrono::seconds(60);
    return options;
}

class CryptoAssemblyEndToEndTest : public testing::TestWithParam<bool>
{
protected:
    crypto_test::EmptyCertificateStores stores;
};

TEST_P(CryptoAssemblyEndToEndTest, TheAssembledIoStackPingsTheGatewayOverTls)
{
    const bool threaded = GetParam();
    qvtest::GatewayPeer gateway(gatewayOptions(crypto_test::TestAuthority::get().gateway));
    GatewaySession session(gateway.port());
    ASSERT_TRUE(session.ready());
    SecureIoThread io(session.id(), threaded, true);
    ASSERT_EQ(io.started, 2000);
    Connection connection;
    assemble(gateway.port(), threaded, connection);

    std::string expected;
    // Each ping waits for the whole reply string so far, so the replies are checked in order:
    // after ping 2, received must be two accept replies back to back.
    for (int ping = 1; ping <= 3; ++ping) {
        connection.top->send(std::string(qvtest::kGatewayPingRequest), 1024);
        expected += qvtest::kGatewayAcceptReply;
        ASSERT_TRUE(io.runUntil([&] { return connection.top->received == expected; }))
            << "ping " << ping << ": " << connection.top->received;
    }
    const crypto::CryptoStats& stats = io.cryptoStats();
    EXPECT_EQ(stats.connections, 1u);
    EXPECT_EQ(stats.ongoing, 0u);
    // Only the connection counter moves. The rejection, resumption and protocol-version counters
    // all stay zero for this connection.
    EXPECT_EQ(stats.rejected + stats.resumptions + stats.sslv2 + stats.sslv3 + stats.tlsv1_0 + stats.tlsv1_1 +
                  stats.tlsv1_2 + stats.unknown + stats.fakessl,
              0u);

    // Settling the top component leads to the io stack closing, and then the gateway must record
    // its one connection as closed.
    connection.top->settle();
    ASSERT_TRUE(io.runUntil([&] { return connection.ioStack->getState() == IoStack::kClosed; }));
    ASSERT_TRUE(gateway.waitFor([](const auto& records) { return records.size() == 1 && records[0].closed; },
                                std::chrono::seconds(10)));
    const qvtest::GatewayConnectionRecord record = gateway.connections()[0];
    EXPECT_TRUE(record.tlsEstablished) << "TLS ran once, in the crypto handler";
    // Worked count: 3 connect-stage pings plus 3 over TLS makes 6 answered.
    EXPECT_EQ(record.pingsAnswered, kConnectStagePings + 3) << "the connect stage's plain pings, then three over TLS";
    EXPECT_TRUE(record.closeAlertReceived);
    EXPECT_TRUE(connection.errors().empty());
}

TEST_P(CryptoAssemblyEndToEndTest, HandshakeFailuresCloseTheIoStackWith2010)
{
    const bool threaded = GetParam();
    struct Row
    {
        const char* name;
        const qvtest::TestCertificate& leaf;
        bool testSet;
    };
    // The first two rows keep the test policy but serve a leaf that must fail. The last row serves
    // the good gateway leaf with no test policy, so the live set is used and rejects it.
    const Row rows[] = {
        {"issued by a CA the loaded set lacks", qvtest::GatewayTlsPki::get().untrustedServer, true},
        {"names that do not cover the expected name", crypto_test::TestAuthority::get().otherName, true},
        {"the live set loaded", crypto_test::TestAuthority::get().gateway, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qvtest::GatewayPeer gateway(gatewayOptions(row.leaf));
        GatewaySession session(gateway.port());
        ASSERT_TRUE(session.ready());
        SecureIoThread io(session.id(), threaded, row.testSet);
        ASSERT_EQ(io.started, 2000);
        qvtest::LogCapture log;
        Connection connection;
        assemble(gateway.port(), threaded, connection);
        ASSERT_TRUE(io.runUntil([&] { return connection.ioStack->getState() == IoStack::kClosed; }));
        // Each row ends with the stack closed, exactly one error 2010, and at least one of the two
        // handshake log lines.
        EXPECT_EQ(connection.errors(), std::vector<int32>{2010});
        EXPECT_GE(log.countStartingWith(3, u"handshake: failed to complete client handshake") +
                      log.countStartingWith(3, u"push: error processing handshake"),
                  1u);
        // The gateway receives no ping beyond the plain connect-stage ones, since no TLS session
        // ever opened.
        EXPECT_EQ(gateway.connections().at(0).pingsReceived, kConnectStagePings) << "only the connect stage's";
    }
}

TEST_P(CryptoAssemblyEndToEndTest, APeerThatNeverAnswersTimesOutAfter40Seconds)
{
    const bool threaded = GetParam();
    // A bare listener on an ephemeral port, which nothing serves, stands in for a peer that never
    // answers.
    const int listener = qvtest::listenOn(kGatewayAddress, 0, false);
    ASSERT_GE(listener, 0);
    const uint16 port = qvtest::boundPort(listener);
    {
        GatewaySession session(port);
        ASSERT_TRUE(session.ready());
        SecureIoThread io(session.id(), threaded, true);
        ASSERT_EQ(io.started, 2000);
        qvtest::LogCapture log;
        Connection connection;
        assemble(port, threaded, connection);
        // The connect stage's pings are never answered: only the platform clock moves.
        io.harness->advanceSeconds(38);
        EXPECT_TRUE(connection.errors().empty());
        io.harness->advanceSeconds(2);
        // At 38 seconds there is still no error, and 2 more seconds reach 40. That brings exactly
        // one error 2024, one timeout log line and a closed stack.
        EXPECT_EQ(connection.errors(), std::vector<int32>{2024});
        EXPECT_EQ(log.count(3, u"timeout: handler timed out after 40 seconds"), 1u);
        EXPECT_EQ(connection.ioStack->getState(), IoStack::kClosed);
    }
    ::close(listener);
}

// testing::Bool runs each test with false and true, so both the plain and the threaded handler are
// covered.
INSTANTIATE_TEST_SUITE_P(ThreadedOffAndOn, CryptoAssemblyEndToEndTest, testing::Bool());

} // namespace crypto_assembly_end_to_end_test
