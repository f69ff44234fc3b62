/*
 * Drives a JSimpleConnectCoordinator against loopback gateway and proxy peers on a clocked
 * scheduler and checks what its listener hears. makeCoordinator wires the coordinator to the
 * fixture's config, spec, recorder and single gateway address, with the Orlo protocol as spec
 * compiler. Tests therefore shape only the spec and the peers before calling start. The loop is
 * either turned until the recorder has an outcome or advanced past the budget. The recorder's call
 * strings carry each report's code and index, and log lines are matched by their "FFO connect"
 * prefix.
 */
#include "sockets/JInet/Connect/JSimpleConnectCoordinator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JScheduler/JAsyncSemaphore.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedAuthProxy.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/CoordinatorHarness.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace simple_coordinator_test {
namespace {

using qvtest::GatewayReply;
using jscheduler::test::ipv4Of;

// Budget for the tests that expect an outcome before it runs out; the budget test passes its own
// 3000 ms instead.
constexpr uint32 kBudgetMs = 30000;

class JSimpleConnectCoordinatorTest : public ::testing::Test
{
protected:
    // Makes a new coordinator on each call; it shares the fixture's spec object, so spec changes
    // made by a case's arrange step are seen by it.
    std::shared_ptr<JSimpleConnectCoordinator> makeCoordinator()
    {
        auto coordinator = std::make_shared<JSimpleConnectCoordinator>(loop.clock->getTickClock());
        coordinator->setConfig(config);
        coordinator->setSpec(spec);
        coordinator->setLogPrefix(u"FFO connect");
        coordinator->setSpecCompiler(std::make_shared<JInetProtocolOrlo>(false));
        coordinator->setSocketCreator(config->createTcpSocketCreator(false));
        coordinator->setListener(recorder);
        coordinator->setAddress(address);
        return coordinator;
    }

    // One TLS gateway on 127.0.0.2, the spec aimed at it.
    void startGateway(GatewayReply reply)
    {
        // Replaces any gateway from an earlier case; the spec's port is taken from the peer after
        // it has started.
        gateways = test::startGatewaysOnOnePort({reply});
        spec->method = ConnectionSpec::kMethodSsl;
        spec->targetPort = gateways.front()->port();
    }

    // True only when exactly one level-0 "failed" line for this address was logged; a repeated
    // report would make it false.
    bool failed() const
    {
        return log.countStartingWith(0, u"FFO connect: Connect to " + qvtest::wide(address->toString()) + u" failed") == 1;
    }

    qvtest::LogCapture log;
    test::ClockedScheduler loop;
    std::shared_ptr<JInetConfig> config = test::coordinatorConfig();
    std::shared_ptr<JConnectionSpec> spec = std::make_shared<JConnectionSpec>();
    std::shared_ptr<test::CoordinatorOutcomeRecorder> recorder = std::make_shared<test::CoordinatorOutcomeRecorder>();
    std::shared_ptr<JAddress> address = test::gatewayAddresses(1).front();
    std::vector<std::unique_ptr<qvtest::GatewayPeer>> gateways;
};

TEST_F(JSimpleConnectCoordinatorTest, ConnectedSocketCarriesTheSpecsRecord)
{
    startGateway(GatewayReply::eAccept);
    // The first detector set is expected back as proxySource and the second as proxySourceHistory.
    spec->history = JDetectorsHistory(JDetectorsHistory::kIE | JDetectorsHistory::kWpad, JDetectorsHistory::kFirefox);
    spec->source = eSpecSourceCda;
    // The direct plan does not use the proxy; the record still carries it.
    spec->proxy.ipv4 = ipv4Of(10, 1, 2, 3);
    spec->proxy.port = 3128;
    auto coordinator = makeCoordinator();

    coordinator->start(loop.scheduler, kBudgetMs);
    ASSERT_TRUE(loop.turnUntil([&] { return recorder->hasOutcome(); }));

    // The single address has index 0, which is reported with the connect.
    EXPECT_EQ(std::vector<std::string>{"connected:0"}, recorder->calls);
    ASSERT_NE(nullptr, recorder->socket);
    jscheduler::JSocketConnectionInfo expected;
    expected.method = ConnectionSpec::kMethodSsl;
    expected.proxySource = JDetectorsHistory::kIE | JDetectorsHistory::kWpad;
    expected.proxySourceHistory = JDetectorsHistory::kFirefox;
    expected.detector = eSpecSourceCda;
    expected.proxyIpv4 = ipv4Of(10, 1, 2, 3);
    expected.proxyPort = 3128;
    EXPECT_EQ(expected, recorder->socket->getConnectionInfo());
    EXPECT_EQ(1u, log.count(0, u"FFO connect: Start connect to " + qvtest::wide(address->toString())));
    // The director runs quietly and the connect semaphore is not the simple coordinator's.
    EXPECT_EQ(0u, log.countStartingWith(1, u"FFO connect: Creating"));
    // The config's connect semaphore still shows 2 free after the connect, in line with the note
    // above that it is not the coordinator's.
    EXPECT_EQ(2, config->getConnectSemaphore()->getFreeCount());
}

// Each case reuses one fixture: the recorder calls and the log are cleared, then arrange reshapes
// the spec and the peers before a new coordinator starts. Both a gateway rejection and a proxy's
// auth challenge must reach the listener as 4002 with index 0.
TEST_F(JSimpleConnectCoordinatorTest, EveryFailureIsReported4002WithIndexZero)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
    };
    // Declared outside the case table, so the proxy peer started by its case stays alive for the
    // rest of the loop.
    std::unique_ptr<qvtest::ScriptedAuthProxy> proxy;
    const Case cases[] = {
        {"gateway rejects the ping", [&] { startGateway(GatewayReply::eReject); }},
        {"proxy refuses without credentials (4005)",
         [&] {
             proxy = std::make_unique<qvtest::ScriptedAuthProxy>(
                 std::vector<qvtest::ScriptedProxyReply>{qvtest::ScriptedAuthProxy::challenge({"Basic realm=\"qvtest\""})});
             spec->method = ConnectionSpec::kMethodHttpProxy;
             spec->targetPort = 443;
             spec->proxy.type = eProxyHttp;
             spec->proxy.ipv4 = ipv4Of(127, 0, 0, 1);
             spec->proxy.port = proxy->port();
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        recorder->calls.clear();
        log.clear();
        testCase.arrange();
        auto coordinator = makeCoordinator();

        coordinator->start(loop.scheduler, kBudgetMs);
        ASSERT_TRUE(loop.turnUntil([&] { return recorder->hasOutcome(); }));

        EXPECT_EQ(std::vector<std::string>{"connectionFailed:4002:0"}, recorder->calls);
        EXPECT_TRUE(failed());
    }
}

// The hung gateway accepts but never replies. Advancing the clock by the 3000 ms budget ends the
// attempt, which is reported as 2024 with index -1, and the gateway sees its connection closed.
TEST_F(JSimpleConnectCoordinatorTest, BudgetEndReports2024AndClosesTheAttempt)
{
    startGateway(GatewayReply::eHang);
    auto coordinator = makeCoordinator();
    coordinator->start(loop.scheduler, 3000);
    // Waits until the TCP connection has reached the gateway before moving the clock, so the
    // budget ends an attempt that is still in progress.
    ASSERT_TRUE(loop.turnUntil([&] { return !gateways[0]->connections().empty(); }));

    loop.advance(3000);

    EXPECT_EQ(std::vector<std::string>{"connectionFailed:2024:-1"}, recorder->calls);
    EXPECT_EQ(1u, log.count(0, u"FFO connect: No connection"));
    // The close is waited for with a real ten-second limit, independent of the loop's clocked
    // time.
    EXPECT_TRUE(gateways[0]->waitFor([](const auto& records) { return !records.empty() && records[0].closed; },
                                     std::chrono::seconds(10)));
}

// After cancel, advancing well past the 3000 ms budget must not lead to any report.
TEST_F(JSimpleConnectCoordinatorTest, CancelWhileConnectingReportsNothingLater)
{
    startGateway(GatewayReply::eHang);
    auto coordinator = makeCoordinator();
    coordinator->start(loop.scheduler, 3000);
    ASSERT_TRUE(loop.turnUntil([&] { return !gateways[0]->connections().empty(); }));

    coordinator->cancel();
    loop.advance(10000);

    EXPECT_TRUE(recorder->calls.empty());
}

} // namespace
} // namespace simple_coordinator_test
} // namespace sockets::jinet
