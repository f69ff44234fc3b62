/*
 * Tests JCifoConnectBinder (a list of gateway addresses) and JSimpleConnectBinder (one address).
 * Each binder asks a spec provider for a connection record, connects with it, and reports one
 * outcome to a listener. The fixture builds either binder with a shared config, a
 * ScriptedSpecProvider whose answers are scripted and whose calls are recorded, and a
 * ConnectOutcomeRecorder as listener. A ClockedScheduler lets tests move time by hand or turn the
 * loop until a condition holds. Each test checks the recorded outcome, the ordered provider calls
 * (including the acquireForTarget retry), and how often handleConnectionFailed logged each failure
 * text. Local gateway peers, a scripted auth proxy and a squid peer are the servers the binders
 * reach.
 */
#include "sockets/JInet/Connect/JCifoConnectBinder.h"
#include "sockets/JInet/Connect/JSimpleConnectBinder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JBasicAuthFactoryCreator.h"
#include "sockets/JInet/Auth/JCredentialsStore.h"
#include "sockets/JInet/Auth/JSystemCredentials.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Sniff/JConnSpecProviderCached.h"
#include "sockets/JInet/Sniff/JConnSpecProviderDirect.h"
#include "sockets/JInet/Sniff/JConnSpecProviderExplicit.h"
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/ScriptedAuthProxy.h"
#include "tests/support/sockets/CoordinatorHarness.h"
#include "tests/support/sockets/ScriptedSpecProvider.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace connect_binder_test {
namespace {

using qvtest::GatewayReply;
using jscheduler::test::ipv4Of;

// 30 s; tests that do not want the limit to end the request advance the clock by less.
constexpr uint32 kLimitMs = 30000;
// Failure logs are matched on this exact function name plus the exact message, so unrelated log
// lines are not counted.
constexpr const char16_t* kFailureFunction = u"sockets::jinet::JConnectBinderBase::handleConnectionFailed()";

using test::calls;

class JConnectBinderTest : public ::testing::Test
{
protected:
    // The same text, config, spec provider and listener are applied to both binder types. The
    // "ORLO connect" text is what the first test finds at the start of a log line.
    template <class Binder>
    void configure(Binder& binder)
    {
        binder.setText(u"ORLO connect");
        binder.setConfig(config);
        binder.setSpecProvider(specProvider);
        binder.setListener(recorder);
    }

    // The addresses are kept in the fixture so they outlive the binder that is given them.
    std::shared_ptr<JCifoConnectBinder> makeCifoBinder(uint32 addressCount)
    {
        addresses = test::gatewayAddresses(addressCount);
        // The binder's timers use the fixture clock's tick clock, so loop.advance moves the
        // binder's time.
        auto binder = std::make_shared<JCifoConnectBinder>(loop.clock->getTickClock());
        configure(*binder);
        binder->setAddresses(addresses, 0);
        return binder;
    }

    std::shared_ptr<JSimpleConnectBinder> makeSimpleBinder()
    {
        addresses = test::gatewayAddresses(1);
        // The simple binder connects through the TCP socket creator that the shared config makes.
        auto binder =
            std::make_shared<JSimpleConnectBinder>(config->createTcpSocketCreator(false), loop.clock->getTickClock());
        configure(*binder);
        binder->setAddress(addresses.front());
        return binder;
    }

    // A record aimed at TLS gateways on the port.
    static std::shared_ptr<JConnectionSpec> gatewaySpec(uint16 port, bool byDnsName)
    {
        // TLS (kMethodSsl) to the given port. byDnsName decides whether the record asks for the
        // gateway's host name.
        auto spec = std::make_shared<JConnectionSpec>();
        spec->method = ConnectionSpec::kMethodSsl;
        spec->targetPort = port;
        spec->byDnsName = byDnsName;
        return spec;
    }

    // Exact matches only. Tests expect 1, which shows each failure is reported once per request.
    std::size_t failureLogs(const std::u16string& text) const
    {
        std::size_t found = 0;
        for (const auto& record : log.snapshot()) {
            if (record.function == kFailureFunction && record.message == text) ++found;
        }
        return found;
    }

    qvtest::LogCapture log;
    test::ClockedScheduler loop;
    std::shared_ptr<JInetConfig> config = test::coordinatorConfig();
    std::shared_ptr<test::ScriptedSpecProvider> specProvider = std::make_shared<test::ScriptedSpecProvider>();
    std::shared_ptr<test::ConnectOutcomeRecorder> recorder = std::make_shared<test::ConnectOutcomeRecorder>();
    std::vector<std::shared_ptr<JAddress>> addresses;
};

TEST_F(JConnectBinderTest, SpecProviderThatNeverAnswersEndsTheRequestAtTheLimitAndIsCancelled)
{
    auto binder = makeCifoBinder(2);
    // A 3 s limit, and the scripted provider has no answer, so only the limit can end the request.
    binder->acquire(loop.scheduler, 3000);
    // At 2.9 s nothing has been reported yet. The last 100 ms crosses the limit.
    loop.advance(2900);
    EXPECT_TRUE(recorder->calls.empty());
    loop.advance(100);

    // Reaching the limit reports one failure and cancels the outstanding provider request.
    EXPECT_EQ(calls({"failed:2024"}), recorder->calls);
    EXPECT_EQ(calls({"acquire", "cancel"}), specProvider->calls);
    EXPECT_EQ(1u, log.countStartingWith(1, u"ORLO connect"));
    bool messageLogged = false;
    for (const auto& record : log.snapshot()) {
        // Matched as a substring of any captured message, whatever its level or function.
        messageLogged |= record.message.find(u"ConnSpec acqusition timeout") != std::u16string::npos;
    }
    EXPECT_TRUE(messageLogged);
}

TEST_F(JConnectBinderTest, RefusingSpecProviderEndsTheRequestWithItsCode)
{
    // The provider's answer is a code rather than a record, so the binder gets a refusal.
    specProvider->answers.push_back(int32{QvError::eNotFound});
    auto binder = makeSimpleBinder();
    binder->acquire(loop.scheduler, kLimitMs);

    // Checked before the clock moves: a refusal ends the request during acquire itself.
    EXPECT_EQ(calls({"failed:2008"}), recorder->calls);
    // Running to the limit adds no second outcome.
    loop.advance(kLimitMs);
    EXPECT_EQ(1u, recorder->calls.size());
}

TEST_F(JConnectBinderTest, MultiAddressGiveUpIsReportedAtOnceWhateverTheDnsNameFlag)
{
    for (const bool byDnsName : {false, true}) {
        SCOPED_TRACE(byDnsName);
        // The fixture's recorder and provider are reused on each round, so their calls are cleared
        // first.
        recorder->calls.clear();
        specProvider->calls.clear();
        // No plan exists for this method: every director fails at once.
        auto spec = gatewaySpec(443, byDnsName);
        // This method combination has no connect plan, so the failure comes without any gateway
        // being reached.
        spec->method = ConnectionSpec::kMethodTransparentHttpProxy | ConnectionSpec::kMethodSsl;
        specProvider->answers.push_back(spec);
        auto binder = makeCifoBinder(2);
        binder->acquire(loop.scheduler, kLimitMs);
        loop.advance(5000);

        // With either value of byDnsName, the only provider call is the first acquire: a
        // multi-address binder does not retry by name.
        EXPECT_EQ(calls({"failed:4002"}), recorder->calls);
        EXPECT_EQ(calls({"acquire"}), specProvider->calls);
        EXPECT_EQ(1u, failureLogs(u"connect failure, code=4002"));
        // Cleared so the next round counts its own failure log from zero.
        log.clear();
    }
}

TEST_F(JConnectBinderTest, SingleAddressWithoutDnsNameGoesBackForTheAddressByName)
{
    // The gateway rejects, so the first record fails and the retry runs.
    auto gateways = test::startGatewaysOnOnePort({GatewayReply::eReject});
    const uint16 port = gateways.front()->port();

    // Each case scripts the provider's second answer: the reply to the binder's retry by name.
    struct Case
    {
        const char* name;
        test::ScriptedSpecProvider::Answer second;
        const char* outcome;
    };
    const Case cases[] = {
        {"the spec by name fails too", gatewaySpec(port, true), "failed:4002"},
        {"the provider has nothing", int32{QvError::eNotFound}, "failed:2008"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        recorder->calls.clear();
        specProvider->calls.clear();
        log.clear();
        // The first answer is a record without the host name aimed at the rejecting gateway. The
        // second answers the acquireForTarget retry.
        specProvider->answers = {gatewaySpec(port, false), item.second};
        auto binder = makeSimpleBinder();
        binder->acquire(loop.scheduler, kLimitMs);
        // The gateway answers in real time, so the loop is turned until an outcome appears rather
        // than advanced by a fixed amount.
        ASSERT_TRUE(loop.turnUntil([&] { return !recorder->calls.empty(); }));

        EXPECT_EQ(calls({item.outcome}), recorder->calls);
        EXPECT_EQ(calls({"acquire", "acquireForTarget:gw1.test:1"}), specProvider->calls);
        // The retry happens because of the single "possible no-DNS failure" log, whatever the
        // retry's own result.
        EXPECT_EQ(1u, failureLogs(u"possible no-DNS failure"));
    }
}

TEST_F(JConnectBinderTest, RefusedCredentialsGoBackForTheAddressOfThatIndex)
{
    // The proxy asks for credentials that the record has none for: 4005.
    qvtest::ScriptedAuthProxy proxy({qvtest::ScriptedAuthProxy::challenge({"Basic realm=\"qvtest\""})});
    // A record sent through an HTTP proxy on localhost, which is the scripted proxy answering with
    // a Basic challenge.
    auto spec = gatewaySpec(443, true);
    spec->method = ConnectionSpec::kMethodHttpProxy;
    spec->proxy.type = eProxyHttp;
    spec->proxy.ipv4 = ipv4Of(127, 0, 0, 1);
    spec->proxy.port = proxy.port();
    specProvider->answers.push_back(spec);
    auto binder = makeCifoBinder(2);
    binder->acquire(loop.scheduler, kLimitMs);
    // Waits for the second provider call, the retry for the failing index.
    ASSERT_TRUE(loop.turnUntil([&] { return specProvider->calls.size() == 2; }));

    EXPECT_EQ(calls({"acquire", "acquireForTarget:gw1.test:0"}), specProvider->calls);
    EXPECT_EQ(1u, failureLogs(u"authentication failure"));
    // The script holds only one answer, so the retry stays unanswered and nothing is reported. The
    // cancel below ends it.
    EXPECT_TRUE(recorder->calls.empty());
    binder->cancel();
}

// The providers that find nothing answer a request for the failing address as they
// answer any request: the binder's second try by name ends with the coordinator's code.
TEST_F(JConnectBinderTest, SimpleProvidersAnswerTheRequestForTheAddressByName)
{
    auto gateways = test::startGatewaysOnOnePort({GatewayReply::eReject});
    const uint16 port = gateways.front()->port();
    // The fixture's config lets the store and the cached provider run without real system
    // settings.
    sniff_test::FixtureSources sources;
    auto store = std::make_shared<JConnectionSpecStore>();
    store->setConfig(sources.config.get());
    auto direct = std::make_shared<JInetProtocolOrlo>(false);

    // The cached provider is limited to the gateway port and reads the record stored below.
    auto cached = std::make_shared<JConnSpecProviderCached>(std::make_shared<JInetProtocolOrlo>(false));
    cached->setSpecStore(store);
    cached->setPorts({port});
    auto stored = gatewaySpec(port, false);
    // The stored record is given the ORLO protocol index before storing.
    stored->protocol = static_cast<uint8>(JInetProtocolOrlo::kProtocolIndex);
    store->storeSpec(stored);
    auto directProvider = std::make_shared<JConnSpecProviderDirect>(std::make_shared<JInetProtocolOrlo>(false));
    directProvider->setPorts({port});
    // Each provider is tried in turn with a fresh binder.
    const std::pair<const char*, std::shared_ptr<IConnectionSpecProvider>> providers[] = {
        {"direct", directProvider},
        {"cached", cached},
        {"explicit", std::make_shared<JConnSpecProviderExplicit>(std::make_shared<JInetProtocolOrlo>(false),
                                                                 gatewaySpec(port, false))},
    };
    for (const auto& [name, provider] : providers) {
        SCOPED_TRACE(name);
        recorder->calls.clear();
        log.clear();
        auto binder = makeSimpleBinder();
        // Replaces the scripted provider that configure set, so the real provider answers both the
        // first request and the retry.
        binder->setSpecProvider(provider);
        binder->acquire(loop.scheduler, kLimitMs);
        // First the retry is triggered by the no-DNS failure, then the outcome of that retry is
        // awaited.
        ASSERT_TRUE(loop.turnUntil([&] { return failureLogs(u"possible no-DNS failure") == 1; }));
        ASSERT_TRUE(loop.turnUntil([&] { return !recorder->calls.empty(); }));
        // Moving 1 s, then the full limit, checks that the failure stays the only outcome.
        loop.advance(1000);
        EXPECT_EQ(calls({"failed:4002"}), recorder->calls);
        loop.advance(kLimitMs);
        EXPECT_EQ(1u, recorder->calls.size());
    }
}

// A provider that answers a retry with the same record (as the detecting provider does
// for its current target) meets the same failure again: each kind of retry runs once
// per request, then the coordinator's code is reported.
TEST_F(JConnectBinderTest, EachRetryRunsAtMostOncePerRequest)
{
    // More refusals than a bounded binder asks for.
    qvtest::ScriptedAuthProxy proxy(std::vector<qvtest::ScriptedProxyReply>(
        8, qvtest::ScriptedAuthProxy::challenge({"Basic realm=\"qvtest\""}, "", "", true)));
    auto viaProxy = gatewaySpec(443, true);
    viaProxy->method = ConnectionSpec::kMethodHttpProxy;
    viaProxy->proxy.type = eProxyHttp;
    viaProxy->proxy.ipv4 = ipv4Of(127, 0, 0, 1);
    viaProxy->proxy.port = proxy.port();
    auto gateways = test::startGatewaysOnOnePort({GatewayReply::eReject});
    // Counts proxy requests whose request line starts with "CONNECT ". rfind at position 0 is a
    // prefix test.
    const auto connectRequests = [&] {
        std::size_t count = 0;
        for (const auto& record : proxy.requests()) count += record.request.line.rfind("CONNECT ", 0) == 0;
        return count;
    };

    // The refused credentials, twice: the request that the retry makes is the last.
    specProvider->repeatLast = true;
    specProvider->answers = {viaProxy};
    auto binder = makeCifoBinder(2);
    binder->acquire(loop.scheduler, kLimitMs);
    ASSERT_TRUE(loop.turnUntil([&] { return !recorder->calls.empty(); }));
    // The second refusal ends the request: only one acquireForTarget is made.
    EXPECT_EQ(calls({"failed:4005"}), recorder->calls);
    EXPECT_EQ(calls({"acquire", "acquireForTarget:gw1.test:0"}), specProvider->calls);
    // At most two CONNECT attempts: the first try and its one retry.
    EXPECT_LE(connectRequests(), 2u);
    EXPECT_EQ(1u, failureLogs(u"authentication failure"));

    // The explicit provider answers the same way.
    recorder->calls.clear();
    // A new binder for the explicit provider, so the earlier request's retry count does not carry
    // over.
    binder = makeCifoBinder(2);
    binder->setSpecProvider(std::make_shared<JConnSpecProviderExplicit>(std::make_shared<JInetProtocolOrlo>(false), viaProxy));
    binder->acquire(loop.scheduler, kLimitMs);
    ASSERT_TRUE(loop.turnUntil([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(calls({"failed:4005"}), recorder->calls);

    // A record without the host name whose gateway refuses the ping, answered again unchanged.
    recorder->calls.clear();
    specProvider->calls.clear();
    // A record without the host name to the rejecting gateway. With repeatLast still set, the
    // retry gets this same record.
    specProvider->answers = {gatewaySpec(gateways.front()->port(), false)};
    auto simple = makeSimpleBinder();
    simple->acquire(loop.scheduler, kLimitMs);
    ASSERT_TRUE(loop.turnUntil([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(calls({"failed:4002"}), recorder->calls);
    EXPECT_EQ(calls({"acquire", "acquireForTarget:gw1.test:1"}), specProvider->calls);
    // At most two connections to the gateway: the first try and one retry by name.
    EXPECT_LE(gateways.front()->connections().size(), 2u);

    // A new request tries again.
    recorder->calls.clear();
    specProvider->calls.clear();
    // A fresh request makes the same retry again, so the one-retry limit applies per request.
    simple = makeSimpleBinder();
    simple->acquire(loop.scheduler, kLimitMs);
    ASSERT_TRUE(loop.turnUntil([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(calls({"acquire", "acquireForTarget:gw1.test:1"}), specProvider->calls);
}

// squid refuses the stored Basic password: the explicit provider's record is tried
// again once (another record may carry other credentials), then 4005 is reported.
TEST_F(JConnectBinderTest, SquidRefusingTheStoredPasswordIsAskedByAtMostTwoAttempts)
{
    auto gateways = test::startGatewaysOnOnePort({GatewayReply::eAccept});
    qvtest::SquidOptions options;
    // squid accepts only Basic, with alice and the password secret.
    options.authSchemes = {qvtest::SquidAuthScheme::eBasic};
    options.users = {{"alice", "secret"}};
    options.hosts = {{"gw1.test", "127.0.0.2"}};
    qvtest::SquidPeer squid(options);
    squid.start();

    auto spec = gatewaySpec(gateways.front()->port(), true);
    spec->method = ConnectionSpec::kMethodHttpProxy;
    spec->proxy.type = eProxyHttp;
    spec->proxy.ipv4 = ipv4Of(127, 0, 0, 1);
    spec->proxy.port = squid.port();
    // As detection records a proxy that took the stored Basic credentials.
    spec->authInfo.status = JSpecAuthInfo::kProxyAsked;
    spec->authInfo.scheme = 1;
    spec->authInfo.credentialKind = JSpecAuthInfo::kStoredCredentials;
    spec->authInfo.challengeText = u"Basic realm=\"qvtest\"";
    auto store = std::make_shared<JCredentialsStore>();
    JUserCredentials wrong;
    wrong.getSecond() = u"alice";
    wrong.getThird() = u"wrong";
    // Stores alice with a password squid refuses, under the Basic realm qvtest and the proxy's
    // address. Each attempt therefore gets a 407.
    store->onAcquired({u"Basic", u"qvtest"}, {u"Basic", spec->proxy.toSpacedString()}, wrong, false);
    // The stored credentials come first; JSystemCredentials is the other source.
    auto authProvider = std::make_shared<JAuthProvider>(store, std::make_shared<JSystemCredentials>());
    authProvider->addCreator(std::make_shared<JBasicAuthFactoryCreator>());

    auto binder = makeCifoBinder(1);
    binder->setAuthProvider(authProvider);
    binder->setSpecProvider(std::make_shared<JConnSpecProviderExplicit>(std::make_shared<JInetProtocolOrlo>(false), spec));
    binder->acquire(loop.scheduler, kLimitMs);
    // squid answers in real time; the clock moves a little between its answers.
    for (uint32 elapsed = 0; elapsed < kLimitMs && recorder->calls.empty(); elapsed += 100) {
        const auto pause = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < pause) loop.scheduler.runOnce(0);
        loop.advance(100);
    }

    EXPECT_EQ(calls({"failed:4005"}), recorder->calls);
    EXPECT_EQ(1u, failureLogs(u"authentication failure"));
    // Each refusal of the stored password is a denied request that names its user.
    std::ifstream accessLog(squid.folder() / "access.log");
    std::size_t refusedAlice = 0;
    for (std::string line; std::getline(accessLog, line);)
        refusedAlice += line.find("TCP_DENIED/407") != std::string::npos && line.find(" alice ") != std::string::npos;
    // At least one and at most two refusals: the first try and one retry.
    EXPECT_GE(refusedAlice, 1u) << squid.logs();
    EXPECT_LE(refusedAlice, 2u) << squid.logs();
}

TEST_F(JConnectBinderTest, CancelWhileConnectingStopsTheCoordinatorAndReportsNothing)
{
    // The gateway holds the connection without answering, so the binder is still connecting when
    // it is cancelled.
    auto gateways = test::startGatewaysOnOnePort({GatewayReply::eHang});
    specProvider->answers.push_back(gatewaySpec(gateways.front()->port(), false));
    auto binder = makeSimpleBinder();
    binder->acquire(loop.scheduler, kLimitMs);
    // Waits until the gateway has received a ping, so the cancel happens mid-connect.
    ASSERT_TRUE(loop.turnUntil([&] {
        const auto records = gateways.front()->connections();
        return !records.empty() && records[0].pingsReceived > 0;
    }));

    binder->cancel();
    // The gateway must see its connection closed within 10 s, proving that cancel stops the
    // attempt.
    ASSERT_TRUE(gateways.front()->waitFor(
        [](const auto& records) { return !records.empty() && records[0].closed; }, std::chrono::seconds(10)));
    // Running past the limit still reports nothing, because a cancelled request gets no outcome.
    loop.advance(kLimitMs);
    EXPECT_TRUE(recorder->calls.empty());
}

} // namespace
} // namespace connect_binder_test
} // namespace sockets::jinet
