/*
 * Runs each Orlo detector end to end against a loopback peer: a gateway, a Squid-style HTTP proxy
 * or a transparent front answering CONNECT. Each test starts its peer, builds a detector for
 * gw.test, hands it to the scheduler loop thread and blocks on OutcomeRecorder for the first
 * outcome. Detector state, spec and extra are read only inside runOnLoop, because the detector
 * lives on the loop. The peer's connection records are read on the test thread to check what
 * reached the wire. Tests that bind port 80 or 443 skip when privileged ports can't be bound.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Detectors/ICandidateCollector.h"
#include "sockets/JInet/Detectors/JOrloDirectDetector443.h"
#include "sockets/JInet/Detectors/JOrloDirectDetectorOther.h"
#include "sockets/JInet/Detectors/JOrloHttpProxyDetector.h"
#include "sockets/JInet/Detectors/JOrloTransparentProxyDetector.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/sockets/DetectionTestSupport.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::InjectedNameLookup;
using jscheduler::test::ipv4Of;
using jscheduler::test::SchedulerLoopThread;

// Bits of the detector's stageKinds, or-ed together in the expectations; for example, a TLS direct
// path is kTcp | kTls | kGatewayPing. The first test also reads kTls to decide whether its peer
// speaks TLS.
constexpr uint32 kTls = 16;
constexpr uint32 kTcp = 1;
constexpr uint32 kGatewayPing = 0x10000;

// "found" or "failed" for each outcome a detector reports, on the loop thread.
class OutcomeRecorder final : public ICandidateCollector
{
public:
    // Both callbacks arrive on the loop thread; _add locks, so the test thread can read while the
    // loop writes.
    void detectorSucceeded(JConnectDetectorBase&) override { _add("found"); }
    void detectorFailed(JConnectDetectorBase&) override { _add("failed"); }

    // The first outcome (10 s at most; "none" without one).
    std::string waitForFirst()
    {
        // wait_for with a predicate returns when an outcome exists or after 10 s, whichever comes
        // first. Only the front is returned, so later outcomes are seen only through outcomes().
        std::unique_lock guard(_lock);
        _changed.wait_for(guard, std::chrono::seconds(10), [&] { return !_outcomes.empty(); });
        return _outcomes.empty() ? "none" : _outcomes.front();
    }
    std::vector<std::string> outcomes()
    {
        std::lock_guard guard(_lock);
        // Returns a copy taken under the lock, so the caller can inspect it without holding _lock.
        return _outcomes;
    }
    void clear()
    {
        std::lock_guard guard(_lock);
        // Used between loop iterations; without it waitForFirst would return the previous case's
        // "found" at once.
        _outcomes.clear();
    }

private:
    void _add(const std::string& outcome)
    {
        std::lock_guard guard(_lock);
        _outcomes.push_back(outcome);
        // Notifies while holding the lock, so a waitForFirst woken here sees the pushed outcome.
        _changed.notify_all();
    }

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _outcomes;
};

// Detectors run on a scheduler loop against peers on 127.0.25.x (each test its own
// address, so tests run in parallel never share a port); gw.test resolves through an
// injected lookup, and only the test root is trusted for TLS.
class JOrloDetectorTest : public ::testing::Test
{
protected:
    ~JOrloDetectorTest() override
    {
        // The detector's sockets and stages belong to the loop.
        loop.runOnLoop([&](IScheduler&) { detector.reset(); });
    }

    // Sets the detector up for gw.test at 127.0.25.<byte> (the lookup knows the name) and runs it.
    void run(std::shared_ptr<JLinearDetectorBase> made, uint8 byte, bool useSslForDirect = false)
    {
        // gw.test gets only an IPv4 address here, and the target gets the same address with an
        // empty IPv6 one; the IPv6 test therefore repeats these steps itself.
        lookup.addName("gw.test", {ipv4Of(127, 0, 25, byte)}, {});
        target = std::make_shared<JAddress>(resolver, QvString(u"gw.test"), ipv4Of(127, 0, 25, byte),
                                            jscheduler::Ipv6Address{});
        // useSslForDirect reaches the detector only through this config; in the first test it
        // switches the expected method between 1 and 32.
        made->setConfig(test::detectionConfig(useSslForDirect, resolver));
        // Checked later as the spec's protocol, which must be 1.
        made->setProtocolIndex(1);
        made->setTarget(target, nullptr);
        // The recorder is a fixture member and the detector is reset in the destructor body, which
        // runs before any member is destroyed, so the listener outlives the detector.
        made->setListener(&outcomes);
        // The previous detector's sockets belong to the loop: it goes there.
        loop.runOnLoop([&](IScheduler& scheduler) {
            detector = std::move(made);
            detector->run(scheduler);
        });
    }

    static std::unique_ptr<qvtest::GatewayPeer> startGateway(uint8 byte, uint16 port, bool tls,
                                                             std::optional<int> connectFront = std::nullopt)
    {
        // connectFront stays empty for plain gateways; only the transparent-proxy test passes 400.
        return test::startGateway("127.0.25." + std::to_string(byte), port, tls, connectFront);
    }

    test::OnlyTestRootTrusted _trust;
    qvtest::LogCapture log;
    InjectedNameLookup lookup;
    std::shared_ptr<JAddressResolver> resolver = std::make_shared<JAddressResolver>();
    OutcomeRecorder outcomes;
    // Declared after lookup, resolver and outcomes, so it is destroyed before them.
    SchedulerLoopThread loop{u"Detectors"};
    std::shared_ptr<JAddress> target;
    std::shared_ptr<JLinearDetectorBase> detector;
};

TEST_F(JOrloDetectorTest, DirectDetectorsTakeTheTlsStageByPortAndSetting)
{
    struct Case
    {
        uint16 port;
        bool useSslForDirect;
        uint8 byte;
        uint32 expectedMethod;
        uint32 expectedKinds;
    };
    // Each case has its own address byte (10, 11, 12), so every gateway binds a distinct
    // 127.0.25.x.
    const Case cases[] = {
        {8200, true, 10, 32, kTcp | kTls | kGatewayPing},
        {8200, false, 11, 1, kTcp | kGatewayPing},
        // Port 80 never gets TLS, though the setting makes its method SSL.
        {80, true, 12, 32, kTcp | kGatewayPing},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.port);
        // GTEST_SKIP returns from the whole test body, so it also ends the loop; port 80 is the
        // last case, so the two 8200 cases have already run.
        if (testCase.port < 1024 && !qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 80 needs privileges";
        // Derived from the expected kinds. Case one (16 set) starts a TLS gateway; case three
        // expects no kTls on port 80, so its gateway is plain even though useSslForDirect is true.
        const bool tls = testCase.expectedKinds & kTls;
        const auto gateway = startGateway(testCase.byte, testCase.port, tls);
        // The gateway is recreated each iteration, but the recorder is shared, so it is emptied
        // first.
        outcomes.clear();

        run(std::make_shared<JOrloDirectDetectorOther>(false, testCase.port, false, false), testCase.byte,
            testCase.useSslForDirect);

        // An ASSERT failure here ends the test, so later cases don't run with a missing outcome.
        ASSERT_EQ("found", outcomes.waitForFirst());
        loop.runOnLoop([&](IScheduler&) {
            EXPECT_EQ(JConnectDetectorBase::eFound, detector->getState());
            EXPECT_EQ(testCase.expectedMethod, detector->getSpec()->method);
            EXPECT_EQ(testCase.expectedKinds, detector->getExtra()->stageKinds);
            EXPECT_EQ(1, detector->getSpec()->protocol);
            EXPECT_EQ(eSpecSourceCda, detector->getSpec()->source);
        });
        const auto records = gateway->connections();
        // Exactly one connection per case; three answered pings are expected in every case, TLS or
        // not.
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(tls, records[0].tlsEstablished);
        EXPECT_EQ(3, records[0].pingsAnswered);
    }
}

TEST_F(JOrloDetectorTest, Port443ByDnsNameIsTriedAndFound)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    const auto gateway = startGateway(13, 443, true);

    run(std::make_shared<JOrloDirectDetector443>(false, true, false), 13);

    ASSERT_EQ("found", outcomes.waitForFirst());
    // The exact "Trying" line must appear once, so a retry or a second attempt fails the test.
    EXPECT_EQ(1u, log.count(1, u"Trying gw.test(127.0.25.13<initial>):443 <dns/4> [_]"));
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_EQ(32u, detector->getSpec()->method);
        // Scores 202, while the IPv6-by-name test below expects 203.
        EXPECT_EQ(FidelityScore(202, 1), detector->getSpec()->score);
        EXPECT_EQ(kTcp | kTls | kGatewayPing, detector->getExtra()->stageKinds);
    });
    EXPECT_EQ(3, gateway->connections().at(0).pingsAnswered);
}

// The best-scored form: the gateway by its name, over IPv6 (the peer on ::1).
TEST_F(JOrloDetectorTest, Port443ByDnsNameOverIpv6IsFoundWithTheBestScore)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    std::unique_ptr<qvtest::GatewayPeer> gateway;
    try {
        // Throws when ::1 can't be bound; the exception turns into a skip rather than a failure.
        gateway = test::startGateway("::1", 443, true);
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    // Only an IPv6 address is registered, and the target below carries IPv4 0, so the detector has
    // only ::1 to try.
    lookup.addName("gw.test", {}, {jscheduler::test::loopbackIpv6()});
    target = std::make_shared<JAddress>(resolver, QvString(u"gw.test"), 0, jscheduler::test::loopbackIpv6());
    // Differs from the IPv4 port-443 test only in its last argument.
    auto made = std::make_shared<JOrloDirectDetector443>(false, true, true);
    made->setConfig(test::detectionConfig(false, resolver));
    made->setProtocolIndex(1);
    made->setTarget(target, nullptr);
    made->setListener(&outcomes);
    // Same steps as run(), written out because run() always registers and targets an IPv4 address.
    loop.runOnLoop([&](IScheduler& scheduler) {
        detector = std::move(made);
        detector->run(scheduler);
    });

    ASSERT_EQ("found", outcomes.waitForFirst());
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_EQ(32u, detector->getSpec()->method);
        EXPECT_EQ(FidelityScore(203, 1), detector->getSpec()->score);
        EXPECT_TRUE(detector->getSpec()->byDnsName);
        EXPECT_TRUE(detector->getSpec()->ipv6);
    });
    EXPECT_EQ(3, gateway->connections().at(0).pingsAnswered);
}

TEST_F(JOrloDetectorTest, HttpProxyAskingForCredentialsIsFoundWithItsChallenges)
{
    qvtest::SquidOptions options;
    options.authSchemes = {qvtest::SquidAuthScheme::eBasic};
    options.users = {{"alice", "secret"}};
    // Lets the proxy map gw.test to this test's 127.0.25.14.
    options.hosts = {{"gw.test", "127.0.25.14"}};
    qvtest::SquidPeer squid(options);
    squid.start();
    auto proxyDetector = std::make_shared<JOrloHttpProxyDetector>(false);
    JProxyDef proxy;
    proxy.type = eProxyHttp;
    proxy.ipv4 = ipv4Of(127, 0, 0, 1);
    proxy.port = squid.port();
    proxyDetector->setProxy(proxy);
    proxyDetector->setScore(FidelityScore(100));

    run(proxyDetector, 14);

    // Reported as found although the proxy answers 407. The status and the Basic challenge are
    // kept in the extra for the caller.
    ASSERT_EQ("found", outcomes.waitForFirst());
    // The proxy port is turned into text through QvString, so the expected log line matches the
    // detector's own formatting.
    EXPECT_EQ(1u, log.count(1, u"Trying gw.test(127.0.25.14<initial>):443 (proxy: HTTP=127.0.0.1:" +
                                   std::u16string(QvString(static_cast<uint32>(squid.port())).getText()) +
                                   u"<ip/4>) [_]"));
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_EQ(JConnectDetectorBase::eFound, detector->getState());
        EXPECT_EQ(2u, detector->getSpec()->method);
        EXPECT_EQ(443, detector->getSpec()->targetPort);
        const JSpecExtra& extra = *detector->getExtra();
        EXPECT_EQ(407, extra.challengeStatus);
        ASSERT_EQ(1u, extra.challenges.size());
        EXPECT_EQ(u"Basic realm=\"qvtest\"", std::u16string(extra.challenges[0].getText()));
        // No gateway ping is expected on this path, unlike the direct detectors.
        EXPECT_FALSE(extra.ping);
    });
}

TEST_F(JOrloDetectorTest, TransparentFrontAnswering400FallsBackToDirectOnPort80)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 80 needs privileges";
    // The front on port 80 answers a CONNECT with 400.
    const auto front = startGateway(15, 80, false, 400);

    // useSslForDirect is true, so the direct fallback expects method 32, as in the port-80 case of
    // the first test.
    run(std::make_shared<JOrloTransparentProxyDetector>(false, false, false), 15, true);

    ASSERT_EQ("found", outcomes.waitForFirst());
    EXPECT_EQ(1u, log.count(1, u"Trying gw.test(127.0.25.15<initial>):80 <ip/4> [_]"));
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_TRUE(detector->hasFellBackToDirect());
        EXPECT_EQ(32u, detector->getSpec()->method);
        EXPECT_EQ(80, detector->getSpec()->targetPort);
        EXPECT_EQ(FidelityScore(160, 1), detector->getSpec()->score);
    });
    const auto records = front->connections();
    ASSERT_EQ(1u, records.size());
    ASSERT_TRUE(records[0].connectRequest.has_value());
    // The front recorded one connection carrying the CONNECT request, proving the proxy attempt
    // happened before the fallback.
    EXPECT_EQ("CONNECT 127.0.25.15:443 HTTP/1.1", records[0].connectRequest->requestLine);
}

TEST_F(JOrloDetectorTest, DetectorCancelledBeforeItsStagesReportStaysSilent)
{
    qvtest::GatewayPeerOptions options;
    options.address = "127.0.25.16";
    // The gateway never answers, so the detector stays inside its stages until cancelled.
    options.reply = qvtest::GatewayReply::eHang;
    qvtest::GatewayPeer gateway(options);

    run(std::make_shared<JOrloDirectDetectorOther>(false, gateway.port(), false, false), 16);
    // Waits until the first ping has arrived, so cancel() hits a detector in the middle of a
    // stage.
    ASSERT_TRUE(gateway.waitFor([](const auto& records) { return !records.empty() && records[0].pingsReceived == 1; },
                                std::chrono::seconds(10)));
    loop.runOnLoop([&](IScheduler&) {
        detector->cancel();
        // Cancelling returns the detector to eIdle, not to a failed state.
        EXPECT_EQ(JConnectDetectorBase::eIdle, detector->getState());
    });

    // The peer must see the socket closed, showing cancel() released the connection.
    EXPECT_TRUE(gateway.waitFor([](const auto& records) { return records[0].closed; }, std::chrono::seconds(10)));
    // The empty task gives callbacks already queued on the loop a turn before checking that no
    // outcome was reported.
    loop.runOnLoop([](IScheduler&) {});
    EXPECT_TRUE(outcomes.outcomes().empty());
}

} // namespace
} // namespace sockets::jinet
