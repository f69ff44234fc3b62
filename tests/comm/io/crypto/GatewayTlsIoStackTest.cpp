/*
 * Checks a client-side TLS handler, built by the SSL builder, over a real loopback TCP connection
 * to a gateway peer, once with inline crypto and once threaded. The fixture's open() stacks socket
 * device, buffered device, device stack and io stack, then puts the TLS handler and a test
 * component on top, with a recording owner stack that collects error events. runUntil moves the
 * harness clock one millisecond at a time until a condition holds or twenty real seconds pass.
 * Each loop iteration resets the io stack and advances the harness once, so the next mode starts
 * from a fresh stack.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "comm/io/crypto/CryptoHandler.h"
#include "comm/io/crypto/ssl/SSLBuilder.h"
#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/io/stack/IoStack.h"
#include "comm/stats/StatsTree.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/SocketPairDevice.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/comm/TestIoService.h"
#include "tests/support/comm/ThreadHarness.h"
#include "tests/support/sockets/GatewayTlsPki.h"

namespace gateway_tls_io_stack_test {

using namespace comm::io::crypto;
namespace cs = comm::stack;
using comm::io::stack::IoStack;

constexpr const char* kAddress = "127.0.56.1";

// Returns a connected TCP descriptor, or -1 if either socket creation or connect fails. A socket
// whose connect failed is closed before returning, so no descriptor leaks, and open() rejects the
// -1 with ASSERT_GE.
int connectTo(const std::string& address, std::uint16_t port)
{
    const qvtest::LoopbackEndpoint endpoint(address, port);
    const int fd = ::socket(endpoint.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, endpoint.get(), endpoint.length) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A TLS handler built by the crypto builder on an io stack over a TCP
// connection, a test component above it, on a harness thread whose platform
// clock the test moves.
class GatewayTlsIoStackTest : public testing::Test
{
protected:
    // The order of steps matters. The builder must be built before createHandler. The io stack
    // needs the owner's id and must be opened before components are added. The handler goes in
    // below the test component. Each step asserts 2000, so a broken layer stops the test at that
    // step; in a void helper the ASSERT returns early and leaves the later fields unset.
    void open(int fd, bool threaded, std::shared_ptr<comm::crypto::ICertificateLoader> loader)
    {
        ASSERT_GE(fd, 0);
        // params is kept in a field because runUntil reads params.config->threaded and the tests
        // read params.stats after open() returns.
        params = crypto_test::makeParams(kClientMode, threaded, std::move(loader));
        ASSERT_EQ(ssl::SSLBuilder::create(params, {}, builder), 2000);
        ASSERT_EQ(builder->build(), 2000);

        const auto statsParent = std::make_shared<comm::stats::StatsNode<comm::io::device::DeviceStats>>(
            QvString(u"device"), std::make_shared<comm::io::device::DeviceStats>());
        auto inner = std::make_shared<qvtest::SocketPairDevice>(std::make_shared<qvtest::FdDescriptor>(56, fd));
        auto device = std::make_shared<comm::io::device::BufferedDevice>(
            inner, std::make_shared<comm::io::stats::DeviceStatsProvider>(56, statsParent), 4096, 65536);
        std::shared_ptr<comm::io::stack::DeviceStack> deviceStack;
        ASSERT_EQ(cs::createStack(deviceStack, device), 2000);
        ASSERT_EQ(IoStack::create(deviceStack, ioStack), 2000);
        ASSERT_EQ(cs::createStack(owner, u"Owner"), 2000);
        // errors() reads error events from the owner's outbound list, and this id is what ties the
        // io stack to that owner.
        ioStack->copyStackId(cs::StackId{owner, {}, 0, 0});
        ASSERT_EQ(ioStack->open(), 2000);

        std::shared_ptr<comm::io::handler::IProtocolHandler> handler;
        ASSERT_EQ(builder->createHandler(QvString(u"gw.test"), QvString(u"gw.test"), handler), 2000);
        ASSERT_EQ(ioStack->addComponent(handler), 2000);
        ASSERT_EQ(cs::createStack(top), 2000);
        ASSERT_EQ(ioStack->addComponent(top), 2000);
    }

    // In threaded mode the crypto work runs on another thread, so each 1 ms clock step also sleeps
    // 200 µs of real time to give that thread a chance to run. The steady_clock deadline bounds
    // the wait in real time, not in harness time. The last check of done() decides the result, so
    // a missed deadline returns false.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            harness.advanceMilliseconds(1);
            if (params.config && params.config->threaded) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }

    // Keeps only the statuses of error events, in arrival order, so a test can compare against an
    // exact vector such as {2010}.
    std::vector<int32> errors() const
    {
        std::vector<int32> statuses;
        for (const auto& event : owner->outbound)
            if (event.type == cs::kErrorEvent) statuses.push_back(event.status);
        return statuses;
    }

    // Closing before the reset lets the stack shut its layers down through its own close path. The
    // final 1 ms advance gives the harness a turn to run work queued by the close.
    void TearDown() override
    {
        if (ioStack) ioStack->close();
        ioStack.reset();
        harness.advanceMilliseconds(1);
    }

    std::shared_ptr<qvtest::TestIoService> ioService = std::make_shared<qvtest::TestIoService>();
    qvtest::ThreadHarness harness{1000000, {std::make_shared<qvtest::PollDevicePolicy>(false),
                                            std::make_shared<qvtest::PollDevicePolicy>(true), ioService}};
    crypto_test::EmptyCertificateStores stores;
    CryptoParams params;
    std::shared_ptr<ssl::SSLBuilder> builder;
    std::shared_ptr<IoStack> ioStack;
    std::shared_ptr<qvtest::RecordingStack> owner;
    std::shared_ptr<qvtest::TestComponent> top;
};

qvtest::GatewayPeerOptions gatewayOptions(const qvtest::TestCertificate& leaf, std::vector<qvtest::TestCertificate> chain = {})
{
    qvtest::GatewayPeerOptions options;
    options.address = kAddress;
    options.tls = qvtest::GatewayTls{leaf, std::move(chain), true};
    options.lifetime = std::chrono::seconds(60);
    return options;
}

TEST_F(GatewayTlsIoStackTest, ThreePingsOverTlsThenACloseAlert)
{
    // Each mode gets its own gateway peer, and open() overwrites params, builder, ioStack, owner
    // and top.
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        qvtest::GatewayPeer gateway(gatewayOptions(crypto_test::TestAuthority::get().gateway));
        open(connectTo(gateway.address(), gateway.port()), threaded, crypto_test::embeddedLoader(true));
        for (int ping = 1; ping <= 3; ++ping) {
            top->send(std::string(qvtest::kGatewayPingRequest), 1024);
            // Replies build up in top->received, so after ping n the expected text is n accept
            // replies joined together; for example, after ping 2 it is kGatewayAcceptReply twice.
            const std::string expected = [ping] {
                std::string replies;
                for (int i = 0; i < ping; ++i) replies += qvtest::kGatewayAcceptReply;
                return replies;
            }();
            ASSERT_TRUE(runUntil([&] { return top->received == expected; })) << "ping " << ping << ": " << top->received;
        }
        const CryptoStats& stats = *params.stats;
        EXPECT_EQ(stats.connections, 1u);
        EXPECT_EQ(stats.ongoing, 0u);
        EXPECT_EQ(stats.tlsv1_2 + stats.tlsv1_0 + stats.sslv2 + stats.fakessl + stats.rejected, 0u)
            << "only an accepting side classifies";

        // After settle() the test expects the stack to reach kClosed by itself and the gateway to
        // record a close alert, so the close comes from the stack and not from TearDown.
        top->settle();
        ASSERT_TRUE(runUntil([&] { return ioStack->getState() == IoStack::kClosed; }));
        // Waits up to 10 seconds for exactly one connection record that is marked closed.
        ASSERT_TRUE(gateway.waitFor([](const auto& records) { return records.size() == 1 && records[0].closed; },
                                    std::chrono::seconds(10)));
        const qvtest::GatewayConnectionRecord record = gateway.connections()[0];
        EXPECT_TRUE(record.tlsEstablished);
        EXPECT_EQ(record.pingsAnswered, 3);
        EXPECT_TRUE(record.closeAlertReceived);
        EXPECT_TRUE(errors().empty());
        // The reset happens inside the loop because TearDown only handles the stack that is left
        // after the last iteration.
        ioStack.reset();
        harness.advanceMilliseconds(1);
    }
}

// Each row makes the handshake fail in a different way. Every row must produce exactly one error
// event, 2010, and leave no handshake counted as ongoing. The gateway must see no pings.
TEST_F(GatewayTlsIoStackTest, AHandshakeThatFailsClosesTheIoStackWith2010)
{
    const auto& authority = crypto_test::TestAuthority::get();
    const auto& pki = qvtest::GatewayTlsPki::get();
    struct Row
    {
        const char* name;
        const qvtest::TestCertificate& leaf;
        // Passed to embeddedLoader. In the third row it is false, and the gateway's own
        // certificate is then refused.
        bool testSet;
    };
    const Row rows[] = {
        {"issued by a CA the loaded set lacks", pki.untrustedServer, true},
        {"names that do not cover the expected name", authority.otherName, true},
        {"the live set loaded", authority.gateway, false},
    };
    for (const bool threaded : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (threaded ? ", threaded" : ""));
            qvtest::GatewayPeer gateway(gatewayOptions(row.leaf));
            qvtest::LogCapture log;
            open(connectTo(gateway.address(), gateway.port()), threaded, crypto_test::embeddedLoader(row.testSet));
            ASSERT_TRUE(runUntil([&] { return ioStack->getState() == IoStack::kClosed; }));
            EXPECT_EQ(errors(), std::vector<int32>{2010});
            // Counting the two messages together keeps the test from depending on which layer
            // logs. The inline run logs two lines at level 3; the threaded run logs one.
            EXPECT_EQ(log.countStartingWith(3, u"handshake: failed to complete client handshake") +
                          log.countStartingWith(3, u"push: error processing handshake"),
                      threaded ? 1u : 2u);
            EXPECT_EQ(params.stats->ongoing, 0u);
            EXPECT_EQ(gateway.connections()[0].pingsReceived, 0);
            ioStack.reset();
            harness.advanceMilliseconds(1);
        }
    }
}

// The listener accepts the TCP connection but never speaks TLS, so the handshake just waits. The
// timeout runs on the harness clock, so the test does not wait forty real seconds.
TEST_F(GatewayTlsIoStackTest, APeerThatNeverAnswersTimesOutAfter40Seconds)
{
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        // Port 0 lets the system choose a free port, and boundPort reads it back.
        const int listener = qvtest::listenOn(kAddress, 0, false);
        ASSERT_GE(listener, 0);
        qvtest::LogCapture log;
        open(connectTo(kAddress, qvtest::boundPort(listener)), threaded, crypto_test::embeddedLoader(true));
        // Advancing 39 seconds with no error, then one more, pins the timeout to exactly 40
        // seconds. The single 2024 error, the log line and the kClosed state must all appear at
        // that step.
        harness.advanceSeconds(39);
        EXPECT_TRUE(errors().empty());
        harness.advanceSeconds(1);
        EXPECT_EQ(errors(), std::vector<int32>{2024});
        EXPECT_EQ(log.count(3, u"timeout: handler timed out after 40 seconds"), 1u);
        EXPECT_EQ(ioStack->getState(), IoStack::kClosed);
        ioStack.reset();
        harness.advanceMilliseconds(1);
        ::close(listener);
    }
}

} // namespace gateway_tls_io_stack_test
