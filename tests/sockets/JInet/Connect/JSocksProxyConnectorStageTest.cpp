/*
 * Tests the SOCKS proxy connector stage alone against a scripted SOCKS4 server, and inside a full
 * director run through a Dante proxy to a TLS gateway. AliceLoggedOn replaces the user name source
 * so the user ID in each request is predictable; it must be alive while the stage builds its
 * request. The reply table feeds whole, split or cut-short replies and checks the outcome, the
 * failure text and the exact request bytes. buildRequest is checked on its own. The Dante test
 * wires a JConnectDirector and checks kinds, ping times and what the gateway saw.
 */
#include "sockets/JInet/Connect/JSocksProxyConnectorStage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/system/UserName.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Connect/JConnectDirector.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptedSocks4Server.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/sockets/DirectorOutcomeRecorder.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/LoopbackStagePlan.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::sockstest {
namespace {

using namespace std::string_literals;
using jscheduler::IScheduler;
using jscheduler::test::DirectorOutcomeRecorder;
using jscheduler::test::ipv4Of;
using jscheduler::test::LoopbackStagePlan;
using jscheduler::test::SchedulerLoopThread;
using qvtest::ScriptedSocks4Server;

// While it lives, the account name reads as a local account "HOST\alice".
class AliceLoggedOn
{
public:
    // The source reports success and a name with a host part; kAliceRequest carries only "alice",
    // so the part up to the backslash is not sent.
    AliceLoggedOn()
    {
        platform::system::setUserNameSourceForTesting([](int, std::string& name) {
            name = "HOST\\alice";
            return 0u;
        });
    }
    // Passing nullptr restores the normal source; copying is deleted, so the source is restored
    // exactly once.
    ~AliceLoggedOn() { platform::system::setUserNameSourceForTesting(nullptr); }
    AliceLoggedOn(const AliceLoggedOn&) = delete;
    AliceLoggedOn& operator=(const AliceLoggedOn&) = delete;
};

// The request for 127.0.0.9:8200 as user alice.
const std::string kAliceRequest = "\x04\x01\x20\x08\x7f\x00\x00\x09"
                                  "alice\0"s;

// The target has no name, only the given addresses, with port 8200 as expected in kAliceRequest.
std::shared_ptr<JSocksProxyConnectorStage> socksStageTo(jscheduler::Ipv4Address ipv4,
                                                        const jscheduler::Ipv6Address& ipv6)
{
    auto stage = std::make_shared<JSocksProxyConnectorStage>(false, true);
    stage->setTarget(std::make_shared<JAddress>(nullptr, QvString(), ipv4, ipv6), 8200);
    return stage;
}

// closeAfterReply makes the server hang up after sending its pieces; the cut-short case needs this
// so that its read ends in a failure.
struct ReplyCase
{
    const char* name;
    std::vector<std::string> replyPieces;
    std::string outcome;
    std::string text;
    bool closeAfterReply = false;
};

// Each case uses a new server and plan, and the request is the same every time, so only the reply
// decides the outcome. A reply whose first argument is 0 or 4 is granted. An unknown first
// argument or code counts as malformed, and a reply cut short fails with 2014 instead of 4002.
TEST(JSocksProxyConnectorStage, TheProxysReplyDecidesTheStage)
{
    AliceLoggedOn alice;
    const ReplyCase cases[] = {
        {"granted", {ScriptedSocks4Server::reply(0, 90)}, "success", ""},
        {"granted with version 4", {ScriptedSocks4Server::reply(4, 90)}, "success", ""},
        {"granted in two pieces", {"\0\x5a\0"s, "\0\0\0\0\0"s}, "success", ""},
        {"no identd", {ScriptedSocks4Server::reply(0, 91)}, "failed:4002", "SOCKS server cannot connect to identd"},
        {"identd unreachable", {ScriptedSocks4Server::reply(0, 92)}, "failed:4002",
         "SOCKS server cannot connect to identd"},
        {"identd mismatch", {ScriptedSocks4Server::reply(0, 93)}, "failed:4002",
         "User name does not match identd name"},
        {"bad version", {ScriptedSocks4Server::reply(5, 90)}, "failed:4002", "Malformed reply from SOCKS server"},
        {"unknown code", {ScriptedSocks4Server::reply(0, 94)}, "failed:4002", "Malformed reply from SOCKS server"},
        {"cut short", {"\0\x5a\0"s}, "failed:2014", "Failed to read the SOCKS response", true},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSocks4Server socks(c.replyPieces, c.closeAfterReply);
        LoopbackStagePlan plan;

        plan.start(socks.port(), {socksStageTo(ipv4Of(127, 0, 0, 9), {})});

        ASSERT_EQ(c.outcome, plan.outcome.waitForOutcome());
        // An empty expected text is found in any failure text, so the success rows pass this check
        // as well.
        EXPECT_NE(std::string::npos, plan.outcome.failureText().find(c.text)) << plan.outcome.failureText();
        EXPECT_EQ(std::vector<std::string>{kAliceRequest}, socks.requests());
    }
}

// With only an IPv6 address the stage fails during address resolution and sends nothing; the
// server records an empty request once the manager closes the socket.
TEST(JSocksProxyConnectorStage, AGatewayWithOnlyAnIpv6AddressFailsBeforeAnythingIsSent)
{
    AliceLoggedOn alice;
    ScriptedSocks4Server socks({ScriptedSocks4Server::reply(0, 90)});
    LoopbackStagePlan plan;

    plan.start(socks.port(), {socksStageTo(0, jscheduler::test::loopbackIpv6())});

    ASSERT_EQ("failed:4002", plan.outcome.waitForOutcome());
    const std::string text = plan.outcome.failureText();
    EXPECT_NE(std::string::npos, text.find("Missing IPv4 address")) << text;
    EXPECT_NE(std::string::npos, text.find("Address resolution failed")) << text;
    // Closing the socket on the loop ends the server's read, so it records what it got, here
    // nothing.
    plan.loop.runOnLoop([&](IScheduler&) { plan.manager->close(); });
    ASSERT_TRUE(socks.waitForRequests(1));
    EXPECT_EQ(std::vector<std::string>{""}, socks.requests());
}

TEST(JSocksProxyConnectorStage, RequestCarriesPortAddressAndUserIdAsUtf8)
{
    const struct
    {
        const char16_t* user;
        std::string userBytes;
    } cases[] = {
        {u"alice", "alice"},
        {u"J\u00f6rg", "J\xc3\xb6rg"},
        {u"", ""},
    };
    // An empty user still ends with the zero byte, and the non-ASCII name is sent as its UTF-8
    // bytes, two for the umlaut.
    for (const auto& c : cases) {
        const std::vector<uint8> request =
            JSocksProxyConnectorStage::buildRequest(0x1f90, ipv4Of(10, 1, 2, 3), QvString(c.user));
        const std::string expected = "\x04\x01\x1f\x90\x0a\x01\x02\x03"s + c.userBytes + "\0"s;
        EXPECT_EQ(expected, std::string(request.begin(), request.end()));
    }
}

// Full path: the director compiles the spec with Orlo, connects through Dante, sets up TLS against
// a gateway from the test PKI and pings. Both certificate store variables point at empty temporary
// folders while the test runs.
TEST(JSocksProxyConnectorStage, ThroughDanteTheDirectorReachesTheTlsGateway)
{
    qvtest::TemporaryFolder machineStore;
    qvtest::ScopedEnvironmentVariable machineVariable{"QV_CERT_STORE_MACHINE", machineStore.path().string()};
    qvtest::TemporaryFolder userStore;
    qvtest::ScopedEnvironmentVariable userVariable{"QV_CERT_STORE_USER", userStore.path().string()};
    qvtest::GatewayPeerOptions options;
    options.address = "127.0.0.2";
    options.tls = qvtest::GatewayTlsPki::get().trustedGateway();
    qvtest::GatewayPeer gateway(options);
    qvtest::DantePeer dante;
    dante.start();

    auto config = std::make_shared<JInetConfig>();
    config->setProductConfig(std::make_shared<JInetProductConfig>(0, 0, QvString(u"Software\\Test"), QvString(),
                                                                  QvString(), false, true));
    config->setSslConnectorFactory(
        std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
    auto spec = std::make_shared<JConnectionSpec>();
    spec->method = 4;
    spec->targetPort = gateway.port();
    spec->proxy.type = eProxySocks;
    spec->proxy.ipv4 = ipv4Of(127, 0, 0, 1);
    spec->proxy.port = dante.port();
    auto extra = std::make_shared<JSpecExtra>();
    auto listener = std::make_shared<DirectorOutcomeRecorder>();
    auto director = std::make_shared<JConnectDirector>();
    // Index 7 given here comes back in the listener's "connected:7".
    director->init(std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), ipv4Of(127, 0, 0, 2),
                                              jscheduler::Ipv6Address{}),
                   7, nullptr);
    director->setConfig(config);
    director->setSpecCompiler(std::make_shared<JInetProtocolOrlo>(false));
    director->setListener(listener);
    director->setSpec(spec, extra);
    director->setSocketCreator(std::make_shared<JTcpSocketCreator>(false, nullptr));
    director->setPing(true);
    SchedulerLoopThread loop{u"SocksDirector"};

    loop.runOnLoop([&](IScheduler& scheduler) { director->start(scheduler, 60000); });

    // On failure, the proxy's logs are printed together with the director's failure text.
    ASSERT_EQ("connected:7", listener->waitForFirst()) << listener->failureText() << "\n" << dante.logs();
    loop.runOnLoop([&](IScheduler&) {
        // Three ping times match the three pings the gateway answered; the spec extra and the
        // manager must hold the same kind mask.
        EXPECT_EQ(3u, extra->pingTimes.size());
        EXPECT_EQ(1u | 4u | 16u | 0x10000u, extra->stageKinds);
        EXPECT_EQ(1u | 4u | 16u | 0x10000u, director->getConnectManager()->getKinds());
    });
    const auto records = gateway.connections();
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0].tlsEstablished);
    EXPECT_EQ(3, records[0].pingsAnswered);
    // Closes the connection on the loop thread before the test's peers and loop are destroyed.
    loop.runOnLoop([&](IScheduler&) { director->getConnectManager()->close(); });
}

} // namespace
} // namespace sockets::jinet::sockstest
