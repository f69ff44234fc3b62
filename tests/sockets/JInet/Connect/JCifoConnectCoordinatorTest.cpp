/*
 * Checks how JCifoConnectCoordinator staggers connect attempts over a list of gateway addresses
 * under a time budget. It runs on a clocked scheduler whose advance calls move virtual time, so
 * exact millisecond thresholds can be tested. Each test builds the coordinator through
 * makeCoordinator, may start gateway peers that hang, reject or accept, calls start with a budget
 * and then steps time. Outcomes are read from three places: the captured log lines per address,
 * the recorder that serves as both listener and tracker, and the free count of the config's
 * connect semaphore. The tests pin down the 4 s gap before the second address, the further 1 s
 * before the third, the 5 s point before giving up, the stop on refused credentials, cancel and
 * the two budget-expiry paths.
 */
#include "sockets/JInet/Connect/JCifoConnectCoordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JScheduler/ISemaphoreListener.h"
#include "sockets/JScheduler/JAsyncSemaphore.h"
#include "sockets/JScheduler/JAsyncSemaphoreLock.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedAuthProxy.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/CoordinatorHarness.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace cifo_coordinator_test {
namespace {

using qvtest::GatewayReply;
using jscheduler::test::ipv4Of;

// Long enough that outcomes in the tests using it come from the staggering alone; the two budget
// tests pass their own shorter values.
constexpr uint32 kBudgetMs = 30000;

using test::calls;

// Semaphore listener whose grant does nothing, so a test can hold connect places with plain locks
// and no coordinator.
class IgnoredGrant final : public jscheduler::ISemaphoreListener
{
public:
    void onGranted() override {}
};

class JCifoConnectCoordinatorTest : public ::testing::Test
{
protected:
    // Keeps the generated addresses in the fixture so the log helpers can print them. baseIndex is
    // the index the first director reports: the refused-credentials test passes 3 and sees 3 in
    // its failure.
    std::shared_ptr<JCifoConnectCoordinator> makeCoordinator(uint32 addressCount, uint32 baseIndex = 0)
    {
        addresses = test::gatewayAddresses(addressCount);
        // The coordinator takes its ticks from the scheduler's clock, so its timers follow
        // loop.advance rather than real time.
        auto coordinator = std::make_shared<JCifoConnectCoordinator>(loop.clock->getTickClock());
        coordinator->setConfig(config);
        coordinator->setSpec(spec);
        coordinator->setLogPrefix(u"ORLO connect");
        coordinator->setSpecCompiler(std::make_shared<JInetProtocolOrlo>(false));
        coordinator->setListener(recorder);
        // The recorder takes both roles, so one ordered call list shows both kinds of calls
        // together, as in "connectedAt:2" followed by "connected:2".
        coordinator->setTracker(recorder);
        coordinator->setAddresses(addresses, baseIndex);
        return coordinator;
    }

    // TLS gateways for the addresses, the record aimed at their port.
    void startGateways(const std::vector<GatewayReply>& replies)
    {
        // All peers share one port, so the single targetPort in the record reaches every address.
        gateways = test::startGatewaysOnOnePort(replies);
        spec->method = ConnectionSpec::kMethodSsl;
        spec->targetPort = gateways.front()->port();
    }

    // Widens the address text to UTF-16 so it can be compared with the captured log lines.
    std::u16string addressText(std::size_t position) const { return qvtest::wide(addresses.at(position)->toString()); }

    // True only if the start line with this address and index was logged exactly once at level 0,
    // so a repeated start also reads as false.
    bool startedAt(std::size_t position, uint32 index) const
    {
        const std::string indexText = std::to_string(index);
        return log.count(0, u"ORLO connect: Start connect to " + addressText(position) + u" (index=" +
                                std::u16string(indexText.begin(), indexText.end()) + u")") == 1;
    }

    bool failedAt(std::size_t position) const
    {
        // Matched by its start at level 1, so any detail after "failed" is ignored; exactly one
        // such line must exist.
        return log.countStartingWith(1, u"ORLO connect: Connect to " + addressText(position) + u" failed") == 1;
    }

    bool pingReceivedBy(std::size_t position) const
    {
        const auto records = gateways.at(position)->connections();
        // Only the first connection to the peer counts; a ping there shows the attempt got past
        // connecting, which tests wait for before moving virtual time.
        return !records.empty() && records[0].pingsReceived > 0;
    }

    bool closedBy(std::size_t position) const
    {
        // Polls the peer's records with a real 10 s limit, not virtual time.
        return gateways.at(position)->waitFor(
            [](const auto& records) { return !records.empty() && records[0].closed; }, std::chrono::seconds(10));
    }

    // The config's shared semaphore; the tests read 2 when nothing is running.
    int32 freePlaces() const { return config->getConnectSemaphore()->getFreeCount(); }

    qvtest::LogCapture log;
    test::ClockedScheduler loop;
    std::shared_ptr<JInetConfig> config = test::coordinatorConfig();
    std::shared_ptr<JConnectionSpec> spec = std::make_shared<JConnectionSpec>();
    std::shared_ptr<test::CoordinatorOutcomeRecorder> recorder = std::make_shared<test::CoordinatorOutcomeRecorder>();
    std::vector<std::shared_ptr<JAddress>> addresses;
    std::vector<std::unique_ptr<qvtest::GatewayPeer>> gateways;
};

TEST_F(JCifoConnectCoordinatorTest, HangingGatewaysLetTheNextStartAtFourThenFiveSecondsAndTheFirstConnectWins)
{
    // Only the third peer accepts, so success can come only from the address started last.
    startGateways({GatewayReply::eHang, GatewayReply::eHang, GatewayReply::eAccept});
    auto coordinator = makeCoordinator(3);

    coordinator->start(loop.scheduler, kBudgetMs);
    EXPECT_TRUE(startedAt(0, 0));
    ASSERT_TRUE(loop.turnUntil([&] { return pingReceivedBy(0); }));
    // One of the two places is held by the first attempt.
    EXPECT_EQ(1, freePlaces());

    // 3900 ms is 100 ms short of the 4 s gap, so nothing has reached the second peer yet.
    loop.advance(3900);
    EXPECT_FALSE(startedAt(1, 1));
    EXPECT_TRUE(gateways[1]->connections().empty());
    loop.advance(100);
    EXPECT_TRUE(startedAt(1, 1));
    ASSERT_TRUE(loop.turnUntil([&] { return pingReceivedBy(1); }));

    // The third address follows 1 s after the second: 4000 + 1000 = 5000, the elapsed time checked
    // below.
    loop.advance(900);
    EXPECT_FALSE(startedAt(2, 2));
    loop.advance(100);
    EXPECT_TRUE(startedAt(2, 2));
    ASSERT_TRUE(loop.turnUntil([&] { return recorder->hasOutcome(); }));

    // Only index 2 is reported; the hanging attempts add no calls.
    EXPECT_EQ(calls({"connectedAt:2", "connected:2"}), recorder->calls);
    EXPECT_EQ(5000u, loop.elapsedMs());
    ASSERT_NE(nullptr, recorder->socket);
    EXPECT_EQ(ConnectionSpec::kMethodSsl, recorder->socket->getConnectionInfo().method);
    const std::string port = std::to_string(spec->targetPort);
    EXPECT_EQ(1u, log.count(1, u"ORLO connect: Connected to address[2] " + addressText(2) + u":" +
                                   std::u16string(port.begin(), port.end())));
    EXPECT_EQ(3, gateways[2]->connections().at(0).pingsAnswered);
    // Both places come back once the run ends, and both losing attempts are closed.
    EXPECT_EQ(2, freePlaces());
    EXPECT_TRUE(closedBy(0));
    EXPECT_TRUE(closedBy(1));
}

TEST_F(JCifoConnectCoordinatorTest, FirstFailingAtOnceDoesNotStartTheSecondBeforeFourSeconds)
{
    startGateways({GatewayReply::eReject, GatewayReply::eAccept});
    auto coordinator = makeCoordinator(2);

    coordinator->start(loop.scheduler, kBudgetMs);
    // The rejection comes at once, yet the second start still waits for the full 4000 ms, traced
    // at 3900 and 4000 below.
    ASSERT_TRUE(loop.turnUntil([&] { return failedAt(0); }));
    loop.advance(3900);
    EXPECT_FALSE(startedAt(1, 1));
    EXPECT_TRUE(gateways[1]->connections().empty());
    loop.advance(100);
    EXPECT_TRUE(startedAt(1, 1));
    ASSERT_TRUE(loop.turnUntil([&] { return recorder->hasOutcome(); }));

    EXPECT_EQ(calls({"connectedAt:1", "connected:1"}), recorder->calls);
}

TEST_F(JCifoConnectCoordinatorTest, EveryAddressFailingGivesUpOnlyFiveSecondsAfterTheStart)
{
    startGateways({GatewayReply::eReject, GatewayReply::eReject});
    auto coordinator = makeCoordinator(2);

    coordinator->start(loop.scheduler, kBudgetMs);
    ASSERT_TRUE(loop.turnUntil([&] { return failedAt(0); }));
    // At 4000 ms the second starts and also fails at once, but the report is held back until 5000
    // ms from the start, as the empty calls at 4900 show.
    loop.advance(4000);
    ASSERT_TRUE(loop.turnUntil([&] { return failedAt(1); }));
    loop.advance(900);
    EXPECT_TRUE(recorder->calls.empty());
    loop.advance(100);

    // The index field reads -1 here, whereas the refused-credentials case reports its director's
    // index.
    EXPECT_EQ(calls({"connectFailed", "connectionFailed:4002:-1"}), recorder->calls);
    EXPECT_EQ(1u, log.count(2, u"ORLO connect: Connect failed"));
    EXPECT_EQ(2, freePlaces());
}

TEST_F(JCifoConnectCoordinatorTest, DirectorsFailingBeforeTheirStartReturnsStillCountAsFailed)
{
    // No plan exists for this method: every director fails inside its start.
    spec->method = ConnectionSpec::kMethodTransparentHttpProxy | ConnectionSpec::kMethodSsl;
    // No peers are started; the failure comes from the method alone.
    auto coordinator = makeCoordinator(2);

    coordinator->start(loop.scheduler, kBudgetMs);
    // Checked without turning the loop, so the failure is already logged when start returns.
    EXPECT_TRUE(failedAt(0));
    loop.advance(4000);
    EXPECT_TRUE(failedAt(1));
    // 4000 + 1000 gives the same 5 s point as when peers reject.
    loop.advance(1000);

    EXPECT_EQ(calls({"connectFailed", "connectionFailed:4002:-1"}), recorder->calls);
}

TEST_F(JCifoConnectCoordinatorTest, SingleAddressStartsAtOnceWithoutTheSemaphoreAndFailsAfterFiveSeconds)
{
    startGateways({GatewayReply::eReject});
    auto coordinator = makeCoordinator(1);

    coordinator->start(loop.scheduler, kBudgetMs);
    EXPECT_TRUE(startedAt(0, 0));
    // Both places stay free: a single address starts without taking one.
    EXPECT_EQ(2, freePlaces());
    ASSERT_TRUE(loop.turnUntil([&] { return failedAt(0); }));
    // The failure comes soon after the start, but nothing is reported at 4900 ms and the report
    // comes at 5000 ms.
    loop.advance(4900);
    EXPECT_TRUE(recorder->calls.empty());
    loop.advance(100);

    EXPECT_EQ(calls({"connectFailed", "connectionFailed:4002:-1"}), recorder->calls);
}

TEST_F(JCifoConnectCoordinatorTest, RefusedCredentialsEndTheRunAtOnceWithThatDirectorsIndex)
{
    // The proxy asks for credentials that the record has none for: 4005.
    qvtest::ScriptedAuthProxy proxy({qvtest::ScriptedAuthProxy::challenge({"Basic realm=\"qvtest\""})});
    spec->method = ConnectionSpec::kMethodHttpProxy;
    spec->targetPort = 443;
    spec->proxy.type = eProxyHttp;
    spec->proxy.ipv4 = ipv4Of(127, 0, 0, 1);
    spec->proxy.port = proxy.port();
    // Two addresses with base index 3: the first director reports 3, and a second start would log
    // index 4.
    auto coordinator = makeCoordinator(2, 3);

    coordinator->start(loop.scheduler, kBudgetMs);
    ASSERT_TRUE(loop.turnUntil([&] { return recorder->hasOutcome(); }));

    // A single call with no "connectFailed" before it, unlike the give-up cases.
    EXPECT_EQ(calls({"connectionFailed:4005:3"}), recorder->calls);
    EXPECT_EQ(2, freePlaces());
    // Ten more seconds, well past the 4 s gap, and the second address still never starts.
    loop.advance(10000);
    EXPECT_FALSE(startedAt(1, 4));
    EXPECT_EQ(1u, recorder->calls.size());
}

TEST_F(JCifoConnectCoordinatorTest, CancelGivesBackTheSemaphoreAndStopsDirectorsTicksAndTimers)
{
    startGateways({GatewayReply::eHang, GatewayReply::eHang});
    auto coordinator = makeCoordinator(2);
    coordinator->start(loop.scheduler, kBudgetMs);
    ASSERT_TRUE(loop.turnUntil([&] { return pingReceivedBy(0); }));

    // Cancel comes while the first attempt hangs and holds a place.
    coordinator->cancel();

    EXPECT_EQ(2, freePlaces());
    EXPECT_TRUE(closedBy(0));
    // Moving past the whole budget shows that neither the stagger timer nor the budget timer fires
    // after cancel, and nothing reaches the recorder.
    loop.advance(kBudgetMs + 1000);
    EXPECT_FALSE(startedAt(1, 1));
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(JCifoConnectCoordinatorTest, BudgetEndingWhileRunningReportsConnectTimeout)
{
    startGateways({GatewayReply::eHang, GatewayReply::eHang});
    auto coordinator = makeCoordinator(2);
    // A 6000 ms budget: the second address starts at 4000 and hangs too, so the budget ends first.
    coordinator->start(loop.scheduler, 6000);
    ASSERT_TRUE(loop.turnUntil([&] { return pingReceivedBy(0); }));

    loop.advance(5900);
    EXPECT_TRUE(recorder->calls.empty());
    loop.advance(100);

    // A different code from the give-up cases, with the same -1 index.
    EXPECT_EQ(calls({"connectFailed", "connectionFailed:2024:-1"}), recorder->calls);
    EXPECT_EQ(1u, log.count(2, u"ORLO connect: Connect timeout"));
    EXPECT_EQ(2, freePlaces());
    EXPECT_TRUE(closedBy(0));
}

// Two runs hold both places: a third waits, and its budget ends first.
TEST_F(JCifoConnectCoordinatorTest, BudgetEndingWhileWaitingForTheSemaphoreWithdrawsTheWait)
{
    // One case keeps the record and one removes it; only the logged timeout line differs.
    struct Case
    {
        bool withSpec;
        const char16_t* text;
    };
    for (const Case& testCase : {Case{true, u"ORLO connect: Too many connects"}, Case{false, u"ORLO connect: No connection"}}) {
        SCOPED_TRACE(qvtest::utf8(testCase.text));
        // Log and recorder live across iterations, so each case clears them first.
        log.clear();
        recorder->calls.clear();
        IgnoredGrant holders;
        // The first lock is on the heap so it can be released mid-case. The second stays held
        // until the iteration ends, which frees both places before the next case.
        auto first = std::make_unique<jscheduler::JAsyncSemaphoreLock>(config->getConnectSemaphore(), &holders);
        jscheduler::JAsyncSemaphoreLock second(config->getConnectSemaphore(), &holders);
        first->acquire(loop.scheduler);
        second.acquire(loop.scheduler);
        auto coordinator = makeCoordinator(2);
        // Clears the record that makeCoordinator has just set.
        if (!testCase.withSpec) coordinator->setSpec(nullptr);

        coordinator->start(loop.scheduler, 3000);
        // The budget ends while both places are still held, so no director has started.
        loop.advance(3000);

        EXPECT_EQ(calls({"connectFailed", "connectionFailed:2024:-1"}), recorder->calls);
        EXPECT_EQ(1u, log.count(2, testCase.text));
        EXPECT_FALSE(startedAt(0, 0));
        // The place given back goes to no one: the coordinator no longer waits.
        first.reset();
        loop.advance(100);
        // One place is free, not two: the coordinator withdrew its wait, and the second lock still
        // holds the other.
        EXPECT_EQ(1, freePlaces());
        EXPECT_FALSE(startedAt(0, 0));
    }
}

} // namespace
} // namespace cifo_coordinator_test
} // namespace sockets::jinet
