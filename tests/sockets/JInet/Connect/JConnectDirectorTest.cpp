/*
 * Exercises JConnectDirector, which takes one gateway address and a connection record and has an
 * ISpecCompiler build a plan of stages. It runs those stages on a scheduler thread and reports
 * connected, failed or cancelled to its listener, with the cookie given to init. Each director is
 * built by makeDirector from shared fixture members (the record, its extra outcome data and the
 * recorder) and started on the SchedulerLoopThread. Results are checked through the recorder,
 * through extra fields read on the loop thread, and through records kept by gateway peers. The
 * derived fixtures go through real squid and tinyproxy processes with Basic, Digest, NTLM and
 * Kerberos Negotiate authentication, and through a transparent plan on port 80.
 */
#include "sockets/JInet/Connect/JConnectDirector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/SocketCalls.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Auth/JBasicAuthFactoryCreator.h"
#include "sockets/JInet/Auth/JCredentialsStore.h"
#include "sockets/JInet/Auth/JSspiAuthFactoryCreators.h"
#include "sockets/JInet/Auth/JSystemCredentials.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Connect/ISpecCompiler.h"
#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/InjectedHostNames.h"
#include "tests/support/KerberosRealm.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/DirectorOutcomeRecorder.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/sockets/TestInetConfig.h"

namespace sockets::jinet {
namespace {

namespace net = platform::net;
namespace nettest = platform::net::nettest;
using jscheduler::IScheduler;
using jscheduler::JSocket;
using jscheduler::test::ipv4Of;
using jscheduler::test::DirectorOutcomeRecorder;
using jscheduler::test::SchedulerLoopThread;

// Passed to init and echoed in every outcome string, so each expectation shows the outcome came
// from the director under test.
constexpr uint32 kDirectorCookie = 0x5eed;

// A record compiler that keeps the plan context's TLS decision and builds nothing.
class SslDecisionCompiler final : public ISpecCompiler
{
public:
    int32 getProtocolIndex() const override { return 1; }
    const QvChar* getName() const override { return u"Orlo"; }
    // Records the plan context's TLS flag, then returns a connect error so no plan is built and
    // the director fails there. One compiler shared by several directors collects their decisions
    // in start order.
    QvResult compile(JPlanBuilder& builder) override
    {
        sslDecisions.push_back(builder.getContext().ssl);
        return QvResult(QvNetworkError::eConnectError);
    }
    std::vector<bool> sslDecisions;
};

// The flag is the TLS-for-direct setting, which turns TLS on for port 8200 in the decision cases.
std::shared_ptr<JInetConfig> directorConfig(bool useSslForDirect)
{
    return test::testInetConfig(useSslForDirect);
}

class JConnectDirectorTest : public ::testing::Test
{
protected:
    // A director for the gateway "gw.test" at 127.0.0.x with the connection record.
    std::shared_ptr<JConnectDirector> makeDirector(uint8 lastAddressByte, uint32 method, uint16 port, bool ping,
                                                   std::shared_ptr<JInetConfig> config,
                                                   std::shared_ptr<ISpecCompiler> compiler)
    {
        auto director = std::make_shared<JConnectDirector>();
        // gw.test at 127.0.0.x with no IPv6 address; the proxy fixture calls init again with its
        // own gateway.
        director->init(std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), ipv4Of(127, 0, 0, lastAddressByte),
                                                  jscheduler::Ipv6Address{}),
                       kDirectorCookie, nullptr);
        director->setConfig(std::move(config));
        director->setSpecCompiler(std::move(compiler));
        director->setListener(listener);
        // The record and extra are fixture members shared by every director a test makes; only
        // method and port are set here.
        spec->method = method;
        spec->targetPort = port;
        // extra is where the director leaves what the tests read afterwards: ping state, ping
        // times, stage kinds and proxy challenges.
        director->setSpec(spec, extra);
        director->setSocketCreator(std::make_shared<JTcpSocketCreator>(false, nullptr));
        director->setPing(ping);
        director->setLogging(true, QvString(u"[test] "));
        return director;
    }

    void start(const std::shared_ptr<JConnectDirector>& director)
    {
        // The lambda captures by reference, and callers such as the no-plan test read outcomes
        // right after. They rely on runOnLoop returning only once the start has run.
        loop.runOnLoop([&](IScheduler& scheduler) { director->start(scheduler, 60000); });
    }

    // Only the test root is trusted: the machine's and user's stores are empty folders.
    qvtest::TemporaryFolder _machineStore;
    // Each folder is declared before its variable, so the folder exists when the variable takes
    // its path; the variable is destroyed before the folder.
    qvtest::ScopedEnvironmentVariable _machineVariable{"QV_CERT_STORE_MACHINE", _machineStore.path().string()};
    qvtest::TemporaryFolder _userStore;
    qvtest::ScopedEnvironmentVariable _userVariable{"QV_CERT_STORE_USER", _userStore.path().string()};
    // Some tests replace this before making a director, because makeDirector hands over whatever
    // the member holds at that moment.
    std::shared_ptr<DirectorOutcomeRecorder> listener = std::make_shared<DirectorOutcomeRecorder>();
    std::shared_ptr<JConnectionSpec> spec = std::make_shared<JConnectionSpec>();
    std::shared_ptr<JSpecExtra> extra = std::make_shared<JSpecExtra>();
    std::shared_ptr<JInetProtocolOrlo> protocol = std::make_shared<JInetProtocolOrlo>(false);
    // Declared last, so it is the first member destroyed, before the recorder, record and extra
    // the directors write to.
    SchedulerLoopThread loop{u"ConnectDirector"};
};

TEST_F(JConnectDirectorTest, TlsGatewayOnPort443ConnectsAndPingsThreeTimes)
{
    // The port is fixed at 443 because this test checks that path, and binding it needs
    // privileges.
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "port 443 needs privileges";
    qvtest::GatewayPeerOptions options;
    options.address = "127.0.0.2";
    options.port = 443;
    options.tls = qvtest::GatewayTlsPki::get().trustedGateway();
    qvtest::GatewayPeer gateway(options);
    auto config = directorConfig(false);
    // A client TLS manager that trusts the test PKI, matching the gateway peer's certificate.
    config->setSslConnectorFactory(
        std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
    auto director = makeDirector(2, 32, 443, true, config, protocol);

    start(director);

    ASSERT_EQ("connected:" + std::to_string(kDirectorCookie), listener->waitForFirst());
    // extra and the connect manager are read inside runOnLoop, on the loop thread that the
    // director runs on.
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_TRUE(extra->ping);
        EXPECT_EQ(3u, extra->pingTimes.size());
        // In this file bit 16 appears only in the TLS cases and bit 2 only in the proxied ones; 1
        // and 0x10000 appear in every connected case.
        EXPECT_EQ(1u | 16u | 0x10000u, extra->stageKinds);
        // The socket handed to the listener is the one the connect manager holds.
        EXPECT_EQ(director->getConnectManager()->getSocket(), listener->socket);
    });
    const auto records = gateway.connections();
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0].tlsEstablished);
    EXPECT_EQ(3, records[0].pingsAnswered);
}

TEST_F(JConnectDirectorTest, PlainGatewayConnectsWithoutTls)
{
    qvtest::GatewayPeerOptions options;
    options.address = "127.0.0.2";
    qvtest::GatewayPeer gateway(options);
    // TLS-for-direct is on, yet method 1 connects without TLS: the stage kinds below lack 16.
    auto director = makeDirector(2, 1, gateway.port(), true, directorConfig(true), protocol);

    start(director);

    ASSERT_EQ("connected:" + std::to_string(kDirectorCookie), listener->waitForFirst());
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_TRUE(extra->ping);
        EXPECT_EQ(3u, extra->pingTimes.size());
        EXPECT_EQ(1u | 0x10000u, extra->stageKinds);
    });
    EXPECT_EQ(3, gateway.connections().at(0).pingsAnswered);
}

TEST_F(JConnectDirectorTest, RejectedPingFailsAndClosesTheSocket)
{
    qvtest::GatewayPeerOptions options;
    options.reply = qvtest::GatewayReply::eReject;
    qvtest::GatewayPeer gateway(options);
    auto director = makeDirector(1, 1, gateway.port(), true, directorConfig(false), protocol);

    start(director);

    // The peer rejects the ping, so the director fails with 2025, clears its ping flag, drops its
    // socket and the peer sees the close.
    EXPECT_EQ("failed:" + std::to_string(kDirectorCookie) + ":2025", listener->waitForFirst());
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_FALSE(extra->ping);
        EXPECT_EQ(nullptr, director->getConnectManager()->getSocket());
    });
    EXPECT_TRUE(gateway.waitFor([](const auto& records) { return !records.empty() && records[0].closed; },
                                std::chrono::seconds(10)));
}

TEST_F(JConnectDirectorTest, SslFlagFollowsPort443AndNoSsl)
{
    struct Case
    {
        uint16 port;
        bool useSslForDirect;
        bool noSsl;
        bool expectedSsl;
    };
    // TLS is expected when the port is 443 or TLS-for-direct is on, but never with noSsl: {8200,
    // false, false} gives false, and {443, false, true} gives false despite port 443.
    const Case cases[] = {
        {443, false, false, true}, {443, true, false, true},  {8200, true, false, true}, {8200, false, false, false},
        {443, false, true, false}, {443, true, true, false},  {8200, true, true, false},
    };
    // One compiler serves all seven directors, so its list lines up with the expected list built
    // in the same order.
    auto compiler = std::make_shared<SslDecisionCompiler>();
    std::vector<bool> expected;
    for (const Case& testCase : cases) {
        auto director = makeDirector(1, 32, testCase.port, false, directorConfig(testCase.useSslForDirect), compiler);
        director->setNoSsl(testCase.noSsl);
        start(director);
        expected.push_back(testCase.expectedSsl);
    }
    EXPECT_EQ(expected, compiler->sslDecisions);
}

TEST_F(JConnectDirectorTest, MethodWithoutPlanFailsWithoutStartingStages)
{
    // A bound loopback socket whose port serves as the target; methods 16 and 0 have no plan.
    nettest::BoundSocket unused = nettest::bindLoopback(net::kAfInet, net::kSockStream);
    for (uint32 method : {16u, 0u}) {
        // A fresh recorder per method so calls() holds only this run's outcome; it must come
        // before makeDirector, which reads the member.
        listener = std::make_shared<DirectorOutcomeRecorder>();
        auto director = makeDirector(1, method, unused.address.port(), true, directorConfig(false), protocol);
        start(director);
        // Checked at once: the 4002 failure is reported within start, before any socket exists.
        EXPECT_EQ(std::vector<std::string>{"failed:" + std::to_string(kDirectorCookie) + ":4002"}, listener->calls());
        loop.runOnLoop([&](IScheduler&) { EXPECT_EQ(nullptr, director->getConnectManager()->getSocket()); });
    }
    // A zero-timeout poll finds the bound socket not readable, so nothing reached its port.
    EXPECT_FALSE(nettest::waitFor(unused.handle.get(), true, false, false, 0).readable);
}

TEST_F(JConnectDirectorTest, CancelDuringTheConnectClosesTheHalfOpenSocket)
{
    // A listener with a full backlog keeps the connect pending, so cancel lands mid-connect.
    const nettest::FullBacklogListener full = nettest::fullBacklogListener();
    auto director = makeDirector(1, 1, full.listener.address.port(), true, directorConfig(false), protocol);

    start(director);
    std::weak_ptr<JSocket> connecting;
    // The pending check and the cancel share one loop turn, so the connect cannot complete in
    // between.
    loop.runOnLoop([&](IScheduler&) {
        const std::shared_ptr<JSocket>& socket = director->getConnectManager()->getSocket();
        ASSERT_NE(nullptr, socket);
        EXPECT_TRUE(socket->isConnectPending());
        connecting = socket;
        director->cancel();
    });

    // Only "cancelled" is reported; the expired weak pointer shows nothing kept the half-open
    // socket alive after the manager let it go.
    EXPECT_EQ(std::vector<std::string>{"cancelled:" + std::to_string(kDirectorCookie)}, listener->calls());
    loop.runOnLoop([&](IScheduler&) {
        EXPECT_EQ(nullptr, director->getConnectManager()->getSocket());
        EXPECT_TRUE(connecting.expired());
    });
}

// Through real proxies to the TLS gateway peer on a free port (the plans' target port;
// the test proxies allow CONNECT to any port), so they run as any user. Each test's
// gateway address is its own, so tests run in parallel do not compete for a port.
class JConnectDirectorProxyTest : public JConnectDirectorTest
{
protected:
    static constexpr const char* kRealm = "qvtest";

    // Builds a TLS-for-direct config trusting the test PKI, and an auth provider over the
    // fixture's store plus system credentials. The provider gets Basic, Negotiate, NTLM and SSPI
    // Digest creators, the last three sharing one SSPI helper.
    void SetUp() override
    {
        // TLS to the gateway on whatever port it has.
        _config = directorConfig(true);
        _config->setSslConnectorFactory(
            std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
        auto provider = std::make_shared<JAuthProvider>(store, std::make_shared<JSystemCredentials>());
        provider->addCreator(std::make_shared<JBasicAuthFactoryCreator>());
        const auto sspi = std::make_shared<JAuthSspiHelper>();
        provider->addCreator(std::make_shared<JNegotiateAuthFactoryCreator>(sspi, true));
        provider->addCreator(std::make_shared<JNtlmAuthFactoryCreator>(sspi));
        provider->addCreator(std::make_shared<JSspiDigestAuthFactoryCreator>(sspi));
        _provider = provider;
    }

    // TLS unless plain.
    std::unique_ptr<qvtest::GatewayPeer> startGateway(const std::string& address, uint16 port,
                                                      std::optional<int> connectFront = std::nullopt,
                                                      bool plain = false)
    {
        qvtest::GatewayPeerOptions options;
        options.address = address;
        options.port = port;
        // Port 0 gives a free port. connectFront is passed through: the transparent test passes
        // 200 and then checks the CONNECT line the front saw.
        if (!plain) options.tls = qvtest::GatewayTlsPki::get().trustedGateway();
        options.connectFront = connectFront;
        return std::make_unique<qvtest::GatewayPeer>(options);
    }

    // A method-2 director through the proxy on 127.0.0.1 to the gateway (host name and
    // address) on its port, with a stored Basic record when asked.
    std::shared_ptr<JConnectDirector> proxyDirector(uint16 proxyPort, const QvString& host, jscheduler::Ipv4Address gatewayIpv4,
                                                    bool byName, bool basic, uint16 gatewayPort)
    {
        // The proxy is always at 127.0.0.1. byDnsName decides whether the gateway goes to the
        // proxy by host name or by address, as the tinyproxy test notes.
        spec->proxy.type = eProxyHttp;
        spec->proxy.ipv4 = ipv4Of(127, 0, 0, 1);
        spec->proxy.port = proxyPort;
        spec->byDnsName = byName;
        // Presets the record with status 407, scheme 1, credential kind 2 and the Basic challenge
        // text. The other scheme numbers below come with their own challenges: 2 with Digest, 3
        // with NTLM, 5 with Negotiate.
        if (basic) {
            spec->authInfo.status = 407;
            spec->authInfo.scheme = 1;
            spec->authInfo.credentialKind = 2;
            spec->authInfo.challengeText = u"Basic realm=\"qvtest\"";
        }
        // Method 2 is the one used for every proxied director here.
        return gatewayDirector(2, host, gatewayIpv4, gatewayPort);
    }

    std::shared_ptr<JConnectDirector> gatewayDirector(uint32 method, const QvString& host, jscheduler::Ipv4Address gatewayIpv4,
                                                      uint16 gatewayPort = 443)
    {
        // makeDirector reads _config at call time with address byte 1. init then runs again with
        // the given host and gateway address so the director aims at the peer, and the SetUp
        // provider is attached last.
        auto director = makeDirector(1, method, gatewayPort, true, _config, protocol);
        director->init(std::make_shared<JAddress>(nullptr, host, gatewayIpv4,
                                                  jscheduler::Ipv6Address{}),
                       kDirectorCookie, nullptr);
        director->setAuthProvider(_provider);
        return director;
    }

    // Basic credentials for the realm, bound to the connection record's proxy, as a user enters them.
    void storeCredentials(const QvChar* user, const QvChar* password)
    {
        // The second and third parts carry user and password; the typed Negotiate test also fills
        // the first part with the domain.
        JUserCredentials credentials;
        credentials.getSecond() = user;
        credentials.getThird() = password;
        // The keys are {Basic, realm} and {Basic, the proxy's spaced text}; this reads
        // spec->proxy, so it must run after proxyDirector has set the proxy.
        store->onAcquired({u"Basic", u"qvtest"}, {u"Basic", spec->proxy.toSpacedString()}, credentials, false);
    }

    void expectConnectedWithPings(const qvtest::GatewayPeer& gateway, uint32 kinds, bool tls = true)
    {
        // Waits for the first outcome. A zero challenge status here contrasts with the 407 the
        // refused case leaves behind, and the peer must show exactly one connection with three
        // pings answered.
        ASSERT_EQ("connected:" + std::to_string(kDirectorCookie), listener->waitForFirst());
        loop.runOnLoop([&](IScheduler&) {
            EXPECT_EQ(3u, extra->pingTimes.size());
            EXPECT_EQ(kinds, extra->stageKinds);
            EXPECT_EQ(0, extra->challengeStatus);
        });
        const auto records = gateway.connections();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(tls, records[0].tlsEstablished);
        EXPECT_EQ(3, records[0].pingsAnswered);
    }

    // squid with Basic for alice:secret, gw.test (at the gateway's address) and the dashed
    // name of 127.0.0.2 in its hosts file; the director through it with stored Basic
    // credentials, started.
    void startThroughSquid(const QvString& host, jscheduler::Ipv4Address gatewayIpv4, uint16 gatewayPort, const QvChar* password)
    {
        // squid offers Basic only. Its hosts file maps gw.test to the gateway's address and the
        // dashed name to 127.0.0.2.
        qvtest::SquidOptions options;
        options.authSchemes = {qvtest::SquidAuthScheme::eBasic};
        options.users = {{"alice", "secret"}};
        options.hosts = {{"gw.test", qvtest::utf8(jscheduler::JDnsUtil::ipv4ToString(gatewayIpv4))},
                         {"127-0-0-2.morvane.net", "127.0.0.2"}};
        _squid = std::make_unique<qvtest::SquidPeer>(options);
        _squid->start();
        // The director is made before the credentials are stored, because their key uses the proxy
        // it sets; start comes last.
        _director = proxyDirector(_squid->port(), host, gatewayIpv4, true, true, gatewayPort);
        storeCredentials(u"alice", password);
        start(_director);
    }

    // squid asking for one scheme that the security package computes (Digest for
    // alice:secret); gw.test at the gateway's address; the director through it with the
    // scheme's record and alice's credentials stored under the realm key, started.
    void startThroughSquidWith(qvtest::SquidAuthScheme squidScheme, int32 schemeId, const QvChar* challenge,
                               const JCredentialsKey& realmKey, const QvChar* password,
                               jscheduler::Ipv4Address gatewayIpv4, uint16 gatewayPort)
    {
        qvtest::SquidOptions options;
        options.authSchemes = {squidScheme};
        options.users = {{"alice", "secret"}};
        options.hosts = {{"gw.test", qvtest::utf8(jscheduler::JDnsUtil::ipv4ToString(gatewayIpv4))}};
        _squid = std::make_unique<qvtest::SquidPeer>(options);
        _squid->start();
        // basic is false, so the auth info is set here with the scheme id and challenge.
        // Credentials go under the realm key and under a key pairing that key's scheme with the
        // proxy.
        _director = proxyDirector(_squid->port(), u"gw.test", gatewayIpv4, true, false, gatewayPort);
        spec->authInfo.status = 407;
        spec->authInfo.scheme = schemeId;
        spec->authInfo.credentialKind = 2;
        spec->authInfo.challengeText = challenge;
        JUserCredentials credentials;
        credentials.getSecond() = u"alice";
        credentials.getThird() = password;
        store->onAcquired(realmKey, {realmKey.scheme, spec->proxy.toSpacedString()}, credentials, false);
        start(_director);
    }

    std::shared_ptr<JCredentialsStore> store = std::make_shared<JCredentialsStore>();
    std::unique_ptr<qvtest::SquidPeer> _squid;
    std::shared_ptr<JConnectDirector> _director;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<JAuthProvider> _provider;
};

TEST_F(JConnectDirectorProxyTest, SquidWithStoredBasicCredentialsReachesTheGateway)
{
    const auto gateway = startGateway("127.0.23.5", 0);

    startThroughSquid(u"gw.test", ipv4Of(127, 0, 23, 5), gateway->port(), u"secret");

    // Proxied TLS connection: the stage kinds include both 2 and 16.
    expectConnectedWithPings(*gateway, 1u | 2u | 16u | 0x10000u);
}

TEST_F(JConnectDirectorProxyTest, DashedAddressNameResolvesThroughSquidsHostsFile)
{
    // Without a host name there is no name to check a certificate against: the plain
    // gateway, on a free port of 127.0.0.2.
    const auto gateway = startGateway("127.0.0.2", 0, std::nullopt, true);
    // Replaces SetUp's config with one that has TLS-for-direct off and no trusting connector.
    // gatewayDirector reads _config at call time, so this must come before startThroughSquid.
    _config = directorConfig(false);

    // An empty host name, relying on squid's hosts entry for the dashed name of 127.0.0.2.
    startThroughSquid(QvString(), ipv4Of(127, 0, 0, 2), gateway->port(), u"secret");

    // No TLS: the kinds lack 16, and the peer's record must show no TLS.
    expectConnectedWithPings(*gateway, 1u | 2u | 0x10000u, false);
}

TEST_F(JConnectDirectorProxyTest, WrongStoredCredentialsAreForgottenAndRefused)
{
    const auto gateway = startGateway("127.0.23.8", 0);

    // The wrong password makes squid refuse the stored Basic credentials.
    startThroughSquid(u"gw.test", ipv4Of(127, 0, 23, 8), gateway->port(), u"wrong");

    EXPECT_EQ("failed:" + std::to_string(kDirectorCookie) + ":2006", listener->waitForFirst());
    loop.runOnLoop([&](IScheduler&) {
        // The refusal leaves the 407 status and exactly one challenge, the Basic realm text, in
        // extra.
        EXPECT_EQ(407, extra->challengeStatus);
        ASSERT_EQ(1u, extra->challenges.size());
        EXPECT_EQ(u"Basic realm=\"qvtest\"", std::u16string(extra->challenges[0].getText()));
    });
    const JCredentialsKey realmKey{u"Basic", u"qvtest"};
    const JCredentialsKey proxyKey{u"Basic", spec->proxy.toSpacedString()};
    // The refused credentials are gone under both the realm/proxy pair and the proxy key alone,
    // and the gateway never saw a connection.
    EXPECT_FALSE(store->hasCredentials(realmKey, proxyKey));
    EXPECT_FALSE(store->hasCredentials(proxyKey, JCredentialsKey{}));
    EXPECT_TRUE(gateway->connections().empty());
}

TEST_F(JConnectDirectorProxyTest, SquidWithNtlmCompletesTheThreeLegsAndReachesTheGateway)
{
    const auto gateway = startGateway("127.0.23.9", 0);

    // Scheme id 3 with the bare "NTLM" challenge; the realm key has an empty realm.
    startThroughSquidWith(qvtest::SquidAuthScheme::eNtlm, 3, u"NTLM", {u"NTLM", u""}, u"secret",
                          ipv4Of(127, 0, 23, 9), gateway->port());

    expectConnectedWithPings(*gateway, 1u | 2u | 16u | 0x10000u);
}

TEST_F(JConnectDirectorProxyTest, SquidWithDigestAnswersTheFreshChallengeAndReachesTheGateway)
{
    const auto gateway = startGateway("127.0.23.10", 0);

    // Digest credentials stored under the {Basic, qvtest} realm key; the record carries a
    // challenge with nonce "old", while the test name says the fresh challenge is answered.
    startThroughSquidWith(qvtest::SquidAuthScheme::eDigest, 2, u"Digest realm=\"qvtest\", nonce=\"old\"",
                          {u"Basic", u"qvtest"}, u"secret", ipv4Of(127, 0, 23, 10), gateway->port());

    expectConnectedWithPings(*gateway, 1u | 2u | 16u | 0x10000u);
}

TEST_F(JConnectDirectorProxyTest, WrongDigestPasswordIsForgottenAndRefused)
{
    const auto gateway = startGateway("127.0.23.11", 0);

    startThroughSquidWith(qvtest::SquidAuthScheme::eDigest, 2, u"Digest realm=\"qvtest\", nonce=\"old\"",
                          {u"Basic", u"qvtest"}, u"wrong", ipv4Of(127, 0, 23, 11), gateway->port());

    EXPECT_EQ("failed:" + std::to_string(kDirectorCookie) + ":2006", listener->waitForFirst());
    // The failure text must name Digest; on mismatch the full text is printed.
    EXPECT_NE(std::string::npos, listener->failureText().find("Invalid user credentials for Digest authentication"))
        << listener->failureText();
    const JCredentialsKey realmKey{u"Basic", u"qvtest"};
    const JCredentialsKey proxyKey{u"Basic", spec->proxy.toSpacedString()};
    EXPECT_FALSE(store->hasCredentials(realmKey, proxyKey));
    EXPECT_TRUE(gateway->connections().empty());
}

// Negotiate through squid for "HTTP@proxy.qv.test" (the proxy known by its name, which
// the process resolves to 127.0.0.1 without DNS), with the user's own ticket or with
// typed credentials (user, password, the realm from the domain) that get a ticket first.
class JConnectDirectorNegotiateTest : public JConnectDirectorProxyTest
{
protected:
    // The gateway listens on 127.0.23.<gatewayByte> and a free port.
    void connectWithNegotiate(bool typed, uint8 gatewayByte)
    {
        // GTEST_SKIP here returns only from this helper, which works because both tests call it as
        // their last statement.
        if (!qvtest::KerberosRealm::available()) {
            GTEST_SKIP() << "The Kerberos test realm needs Debian's krb5-kdc, krb5-admin-server and krb5-user "
                            "(scripts/deps installs them)";
        }
        qvtest::KerberosRealmOptions realmOptions;
        realmOptions.services = {"HTTP/proxy.qv.test"};
        realmOptions.users = {{"alice", "Secret-1"}};
        realmOptions.keytabOwner = "proxy";
        qvtest::KerberosRealm realm(realmOptions);
        realm.start();
        // Scoped to this call, so the process uses this realm's config and ticket cache.
        const qvtest::ScopedEnvironmentVariable krb5Config("KRB5_CONFIG", realm.clientConfig().string());
        const qvtest::ScopedEnvironmentVariable krb5Cache("KRB5CCNAME", realm.credentialsCache());
        // Only the own-ticket case gets a ticket beforehand; the typed case starts with none.
        if (!typed) realm.obtainTicket("alice");
        const std::string gatewayAddress = "127.0.23." + std::to_string(gatewayByte);
        const auto gateway = startGateway(gatewayAddress, 0);
        qvtest::SquidOptions options;
        options.authSchemes = {qvtest::SquidAuthScheme::eNegotiate};
        options.negotiateKeytab = realm.keytab();
        options.negotiatePrincipal = "HTTP/proxy.qv.test@" + realm.realm();
        // squid runs with the realm's config and the replay cache turned off.
        options.environment = {"KRB5_CONFIG=" + realm.clientConfig().string(), "KRB5RCACHETYPE=none"};
        options.hosts = {{"gw.test", gatewayAddress}};
        _squid = std::make_unique<qvtest::SquidPeer>(options);
        _squid->start();
        const qvtest::InjectedHostNames names{{"proxy.qv.test", "127.0.0.1"}};
        _director = proxyDirector(_squid->port(), u"gw.test", ipv4Of(127, 0, 23, gatewayByte), true, false,
                                  gateway->port());
        // Set after proxyDirector, so the record's proxy carries the service's host name, and
        // before the credentials are stored, since their key reads the proxy's spaced text.
        spec->proxy.host = u"proxy.qv.test";
        spec->authInfo.status = 407;
        spec->authInfo.scheme = 5;
        // Typed credentials come from the store; otherwise system credentials use the ticket
        // obtained above.
        spec->authInfo.credentialKind = typed ? JAuthProvider::kCredentialsStore : JAuthProvider::kSystemCredentials;
        spec->authInfo.challengeText = u"Negotiate";
        if (typed) {
            JUserCredentials credentials;
            credentials.getFirst() = u"qv.test";
            credentials.getSecond() = u"alice";
            credentials.getThird() = u"Secret-1";
            // The typed credentials go under NTLM keys, with the domain in the first part.
            store->onAcquired({u"NTLM", u""}, {u"NTLM", spec->proxy.toSpacedString()}, credentials, false);
        }

        start(_director);

        expectConnectedWithPings(*gateway, 1u | 2u | 16u | 0x10000u);
    }
};

TEST_F(JConnectDirectorNegotiateTest, TheUsersOwnTicketReachesTheGateway)
{
    connectWithNegotiate(false, 12);
}

TEST_F(JConnectDirectorNegotiateTest, TypedCredentialsGetATicketAndReachTheGateway)
{
    connectWithNegotiate(true, 13);
}

TEST_F(JConnectDirectorProxyTest, TinyproxyWithoutAuthenticationReachesTheGateway)
{
    const auto gateway = startGateway("127.0.23.7", 0);
    qvtest::TinyproxyPeer tinyproxy;
    tinyproxy.start();
    // tinyproxy resolves through the system: the gateway goes by its address.
    auto director = proxyDirector(tinyproxy.port(), u"gw.test", ipv4Of(127, 0, 23, 7), false, false, gateway->port());

    start(director);

    expectConnectedWithPings(*gateway, 1u | 2u | 16u | 0x10000u);
}

TEST_F(JConnectDirectorProxyTest, TransparentPlanTunnelsThroughPort80OfTheGatewayHost)
{
    if (!qvtest::canBindPrivilegedPorts()) {
        GTEST_SKIP() << "the transparent plan's ports are fixed (port 80 of the gateway host, then CONNECT to 443): "
                        "binding them needs root";
    }
    // The front peer sits on fixed port 80 with connectFront 200; gatewayDirector's default port
    // is 443.
    const auto front = startGateway("127.0.23.6", 80, 200);
    auto director = gatewayDirector(8, u"gw.test", ipv4Of(127, 0, 23, 6));

    start(director);

    expectConnectedWithPings(*front, 1u | 2u | 16u | 0x10000u);
    const auto records = front->connections();
    ASSERT_TRUE(records.at(0).connectRequest.has_value());
    // The front saw a CONNECT to the gateway's own address on port 443.
    EXPECT_EQ("CONNECT 127.0.23.6:443 HTTP/1.1", records[0].connectRequest->requestLine);
}

} // namespace
} // namespace sockets::jinet
