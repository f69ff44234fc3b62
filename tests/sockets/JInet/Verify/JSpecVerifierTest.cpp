/*
 * Drives JSpecVerifier, which checks one connection candidate against a target within a time
 * budget and tells a listener "verified", "failed:" with a code, or "timedOut". The fixture shares
 * one fake clock between the scheduler and the verifier's deadline. It adds a recorder as
 * listener, a scripted compiler whose plans can fail per port, and a log capture. The last test
 * instead runs the real Orlo compiler on a scheduler thread, through a squid proxy asking for
 * Basic credentials, to a local gateway peer.
 */
#include "sockets/JInet/Verify/JSpecVerifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Auth/JBasicAuthFactoryCreator.h"
#include "sockets/JInet/Auth/JCredentialsStore.h"
#include "sockets/JInet/Auth/JSystemCredentials.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/sockets/JInet/Verify/VerifyTestSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::verifytest {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::ipv4Of;

class JSpecVerifierTest : public ::testing::Test
{
protected:
    JSpecVerifierTest()
    {
        verifier->setListener(listener);
        verifier->setSpecCompiler(compiler);
        verifier->setTarget(gatewayAddress(true), nullptr);
    }

    // The verifier reads the tick clock of the same fake clock the scheduler runs on, so advancing
    // it moves the deadline and the timers together.
    std::shared_ptr<jscheduler::test::FakeSchedulerClock> clock = std::make_shared<jscheduler::test::FakeSchedulerClock>();
    jscheduler::JScheduler scheduler{clock};
    std::shared_ptr<JSpecVerifier> verifier = std::make_shared<JSpecVerifier>(clock->getTickClock());
    std::shared_ptr<VerifyOutcomeRecorder> listener = std::make_shared<VerifyOutcomeRecorder>();
    std::shared_ptr<ScriptedPlanCompiler> compiler = std::make_shared<ScriptedPlanCompiler>();
    qvtest::LogCapture capture;
};

TEST_F(JSpecVerifierTest, AnAlreadyVerifiedCandidateIsReportedWithoutAConnectionAndDescribedExactly)
{
    struct Case
    {
        bool targetHasName;
        uint32 method;
        bool byDnsName;
        bool ipv6;
        JProxyType proxyType;
        std::u16string description;
    };
    // The descriptions follow the fields: a named target shows its name with the address and
    // "<initial>", byDnsName and ipv6 print as <dns/6> or <ip/4>, and the method prints by name.
    // With an HTTP proxy, the <dns/4> moves into the bracketed proxy part.
    const Case cases[] = {
        {true, 1, true, true, eProxyNone,
         u"Orlo gw.test(127.0.0.2<initial>):443 <dns/6>, method=Direct stage=CDA source=[_]"},
        {false, 32, false, false, eProxyNone, u"Orlo 127.0.0.2:443 <ip/4>, method=SSL stage=CDA source=[_]"},
        {true, 2, true, false, eProxyHttp,
         u"Orlo gw.test(127.0.0.2<initial>):443 [127.0.0.1:3128(HTTP<dns/4>)], method=Proxy stage=CDA source=[_]"},
    };
    for (const Case& testCase : cases) {
        auto spec = candidate(testCase.method, 443);
        spec->byDnsName = testCase.byDnsName;
        spec->ipv6 = testCase.ipv6;
        spec->proxy.type = testCase.proxyType;
        auto extra = std::make_shared<JSpecExtra>();
        // ping marks the candidate as already verified, so start reports at once: no compile, and
        // the deadline is left expired.
        extra->ping = true;
        verifier->setTarget(gatewayAddress(testCase.targetHasName), nullptr);
        verifier->setSpec(spec, extra);
        verifier->start(scheduler, 20000);
        EXPECT_EQ(1u, capture.count(1, u"Already verified: " + testCase.description)) << qvtest::utf8(QvString(testCase.description.c_str()));
    }
    EXPECT_EQ((std::vector<std::string>{"verified", "verified", "verified"}), listener->calls);
    EXPECT_EQ(0, compiler->compiles);
    EXPECT_TRUE(verifier->getDeadline().isExpired());
}

TEST_F(JSpecVerifierTest, TheBudgetIsCappedAt30000Milliseconds)
{
    // A budget of 45000 is armed as 30000 and 20000 as itself. The largest uint32 budget,
    // 0xFFFFFFFF, is capped at 30000 too.
    for (const auto& [budget, armed] : {std::pair<uint32, int32>{45000, 30000}, {20000, 20000}, {0xFFFFFFFFu, 30000}}) {
        verifier->setSpec(candidate(1, 443), std::make_shared<JSpecExtra>());
        verifier->start(scheduler, budget);
        EXPECT_EQ(armed, verifier->getDeadline().getRemainingMs()) << budget;
    }
    EXPECT_EQ((std::vector<std::string>{"verified", "verified", "verified"}), listener->calls);
    // Without ping, every start compiles one plan.
    EXPECT_EQ(3, compiler->compiles);
}

TEST_F(JSpecVerifierTest, AProxyCandidateRefusedWithoutARecordedChallengeGetsOneAuthResolvingRetry)
{
    compiler->failures[8080] = QvNetworkError::eAuthError;
    auto spec = candidate(2, 8080);
    spec->proxy.type = eProxyHttp;

    verifier->setSpec(spec, std::make_shared<JSpecExtra>());
    verifier->start(scheduler, 20000);

    // The retry finds no challenge to answer: its 4005 is the verifier's failure.
    EXPECT_EQ((std::vector<std::string>{"failed:4005"}), listener->calls);
    // A single compile shows the retry runs through the auth-resolving connector rather than a
    // second plan.
    EXPECT_EQ(1, compiler->compiles);
    EXPECT_EQ(1u, capture.countStartingWith(1, u"JAuthResolveConnector: proxy "));
}

TEST_F(JSpecVerifierTest, OnlyProxyCandidatesGetTheAuthResolvingConnector)
{
    struct Case
    {
        uint32 method;
        int32 challengeStatus;
        std::size_t resolverRuns;
    };
    // A recorded challenge sends a proxy candidate straight to the resolver (no plan of
    // its own); other methods never use it, even after a 4005.
    const Case cases[] = {{2, 407, 1}, {8, 407, 1}, {1, 0, 0}, {4, 407, 0}, {8, 0, 1}};
    // Only method and challenge status vary. Method 8 reaches the resolver even without a recorded
    // challenge, after its 4005, while 4 never does, even with 407.
    compiler->failures[8080] = QvNetworkError::eAuthError;
    for (const Case& testCase : cases) {
        // Clearing the capture for each case keeps the count to that case's lines.
        capture.clear();
        auto extra = std::make_shared<JSpecExtra>();
        extra->challengeStatus = testCase.challengeStatus;
        verifier->setSpec(candidate(testCase.method, 8080), extra);
        verifier->start(scheduler, 20000);
        EXPECT_EQ(testCase.resolverRuns, capture.countStartingWith(1, u"JAuthResolveConnector: proxy "))
            << testCase.method << "/" << testCase.challengeStatus;
    }
    // Every case ends as a 4005 failure, whether or not the resolver ran.
    EXPECT_EQ(std::vector<std::string>(5, "failed:4005"), listener->calls);
}

TEST_F(JSpecVerifierTest, AVerificationThatOutlivesItsCappedBudgetTimesOut)
{
    // A connect that never completes: the listener's backlog is full.
    const platform::net::nettest::FullBacklogListener full = platform::net::nettest::fullBacklogListener();
    compiler->realPorts.insert(full.listener.address.port());
    verifier->setConfig(test::testInetConfig());
    verifier->setTarget(std::make_shared<JAddress>(nullptr, QvString(), ipv4Of(127, 0, 0, 1), jscheduler::Ipv6Address{}),
                        nullptr);
    verifier->setSpec(candidate(1, full.listener.address.port()), std::make_shared<JSpecExtra>());

    // The 45000 budget is capped at 30000, so nothing is reported at 29999 ms and the time-out
    // fires one millisecond later.
    verifier->start(scheduler, 45000);
    clock->advance(29999);
    scheduler.runOnce(0);
    EXPECT_TRUE(listener->calls.empty());
    clock->advance(1);
    scheduler.runOnce(0);

    EXPECT_EQ(std::vector<std::string>{"timedOut"}, listener->calls);
}

TEST(JSpecVerifierSquidTest, TheAuthResolvingRetryGetsThroughSquidWithStoredBasicCredentials)
{
    qvtest::GatewayPeerOptions gatewayOptions;
    gatewayOptions.address = "127.0.25.11";
    qvtest::GatewayPeer gateway(gatewayOptions);
    qvtest::SquidOptions options;
    options.authSchemes = {qvtest::SquidAuthScheme::eBasic};
    options.users = {{"alice", "secret"}};
    options.hosts = {{"gw.test", "127.0.25.11"}};
    qvtest::SquidPeer squid(options);
    squid.start();

    // The candidate uses the HTTP proxy method, with the proxy port set to squid's and the target
    // port to the gateway peer's.
    auto spec = candidate(2, gateway.port());
    spec->proxy.type = eProxyHttp;
    spec->proxy.port = squid.port();
    auto extra = std::make_shared<JSpecExtra>();
    auto store = std::make_shared<JCredentialsStore>();
    JUserCredentials credentials;
    credentials.getSecond() = u"alice";
    credentials.getThird() = u"secret";
    // The credentials are stored under the proxy's spaced "host : port" text, the form used as the
    // authenticator target in the JSpecAuthInfo tests.
    store->onAcquired({u"Basic", u"qvtest"}, {u"Basic", spec->proxy.toSpacedString()}, credentials, false);
    auto provider = std::make_shared<JAuthProvider>(store, std::make_shared<JSystemCredentials>());
    provider->addCreator(std::make_shared<JBasicAuthFactoryCreator>());

    auto listener = std::make_shared<VerifyOutcomeRecorder>();
    auto verifier = std::make_shared<JSpecVerifier>();
    jscheduler::test::SchedulerLoopThread loop{u"VerifySquid"};
    // Every verifier call, and the later reads of spec and extra, run on the loop thread, so the
    // test never touches them while the verifier works there.
    loop.runOnLoop([&](IScheduler& scheduler) {
        verifier->setListener(listener);
        verifier->setSpecCompiler(std::make_shared<JInetProtocolOrlo>(false));
        verifier->setConfig(test::testInetConfig());
        verifier->setAuthProvider(provider);
        verifier->setTarget(std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), ipv4Of(127, 0, 25, 11),
                                                       jscheduler::Ipv6Address{}),
                            nullptr);
        verifier->setSpec(spec, extra);
        verifier->start(scheduler, 30000);
    });

    ASSERT_EQ("verified", listener->waitForFirst());
    loop.runOnLoop([&](IScheduler&) {
        // After success, extra is marked verified, and the spec holds the challenge that was
        // answered: status 407, scheme 1, kind 2 and its text.
        EXPECT_TRUE(extra->ping);
        EXPECT_EQ(407, spec->authInfo.status);
        EXPECT_EQ(1, spec->authInfo.scheme);
        EXPECT_EQ(2, spec->authInfo.credentialKind);
        EXPECT_EQ(QvString(u"Basic realm=\"qvtest\""), spec->authInfo.challengeText);
    });
    // The first attempt and the resolver's one stage: two tunnels through squid, one reached the gateway.
    EXPECT_EQ(1u, gateway.connections().size());
}

} // namespace
} // namespace sockets::jinet::verifytest
