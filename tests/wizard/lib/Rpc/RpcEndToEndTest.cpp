// The whole chain from the test library's neighbour and client to a gateway's
// RPC service: an RPC agent with services of its own over a socket-library
// instance whose gateway provider connects directly, the TLS handler with the
// project's test CA, the binary join and the RPC transport, against the
// gateway peer in its join and RPC modes on 127.0.59.1.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/rpcapi/RpcAgent.h"
#include "tests/support/GatewayPeer.h"
#include "tests/wizard/lib/Rpc/RpcTestTrust.h"
#include "tests/support/WideText.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/comm/DirectGatewayInstance.h"
#include "tests/support/sockets/TestAddresses.h"
#include "wizard/lib/Rpc/RpcNeighborAdaptor.h"

namespace rpc_end_to_end_test {

using comm::wiz::RpcNeighborAdaptor;
using namespace std::chrono_literals;

// The same address is given as 127,0,59,1 to the direct gateway instance and as the neighbour's
// single ip, so every layer targets one loopback address.
constexpr const char* kGatewayAddress = "127.0.59.1";

// The port is the peer's listening port, which is known only once the peer exists.
comm::config::ServerAddresses gatewayAddresses(uint16 port)
{
    comm::config::ServerAddresses addresses;
    addresses.addresses = {QvString(u"gw.test")};
    addresses.names = {QvString(u"gw.test")};
    addresses.ips = {qvtest::qvString(kGatewayAddress)};
    addresses.ports = {port};
    return addresses;
}

// An agent with services of its own over the instance, a registered
// neighbour for the peer and one client on it.
class RpcEndToEndTest : public testing::Test
{
protected:
    // Builds the chain in dependency order. The peer comes first, because the instance needs its
    // port; then the instance, the agent over the instance's services, and the neighbour over the
    // agent.
    void start(qvtest::GatewayRpcOptions rpc)
    {
        qvtest::GatewayPeerOptions options;
        options.address = kGatewayAddress;
        // The socket library's connect stage pings in the clear before our TLS handler runs.
        options.tls = qvtest::GatewayTls{crypto_test::TestAuthority::get().gateway, {}, true, 3};
        // Default join options, as in every test here; the per-test rpc options choose how calls
        // are answered.
        options.join = qvtest::GatewayJoin{};
        options.rpc = std::move(rpc);
        options.lifetime = 60s;
        peer = std::make_unique<qvtest::GatewayPeer>(options);
        instance = std::make_unique<qvtest::DirectGatewayInstance>(
            peer->port(), crypto_test::kGatewayName, sockets::jscheduler::test::ipv4Of(127, 0, 59, 1));
        // The instance must be ready before the agent selects it through its id.
        ASSERT_TRUE(instance->ready());

        comm::rpcapi::RpcAgentConfig config;
        config.sessionId = 59;
        config.servicesSelector = instance->id();
        config.sessionKind = 1;
        config.services = std::make_shared<comm::app::service::ApplicationServicesConfig>();
        config.services->ownerKey = 1;
        comm::rpcapi::RpcAgentStats stats{std::make_shared<comm::app::service::ApplicationServicesStats>()};
        // buildConfig and buildStats fill the services config and stats;
        // config.services->io.security is touched only after that.
        ASSERT_TRUE(comm::app::service::ApplicationServicesFactory::buildConfig(*config.services).succeeded());
        ASSERT_TRUE(comm::app::service::ApplicationServicesFactory::buildStats(*stats.services).succeeded());
        // Lets the agent's crypto accept the test CA's gateway certificate.
        config.services->io.security->allowTestCerts = 1;

        agent = std::make_unique<comm::rpcapi::RpcAgent>(config, stats);
        ASSERT_EQ(agent->start(), 2000);
        // The neighbour gets the raw agent pointer, so it must not outlive the agent; TearDown
        // releases it first.
        neighbour = std::make_shared<RpcNeighborAdaptor>(1, gatewayAddresses(peer->port()), agent.get());
        // init must come before createClient, which fails on an uninitialised neighbour, as the
        // adaptor tests show.
        ASSERT_EQ(neighbour->init(), 2000);
        ASSERT_EQ(neighbour->createClient(client), 2000);
        ASSERT_EQ(neighbour->connect(), 2000);
    }

    // Builds a request for the service and procedure with the given params and time-out. If making
    // the request fails, its code is returned; otherwise the code from invoke is returned, with
    // response filled by the client.
    int32 call(const QvChar* service, const QvChar* procedure, const QvContainer& params, int32 timeout,
               comm::rpcapi::RpcResponsePtr& response)
    {
        std::shared_ptr<comm::rpcapi::RpcCallRequest> request;
        const QvResult made = comm::rpcapi::RpcCallRequest::make(QvString(service), QvString(procedure), params,
                                                                 nullptr, timeout, 1, 0, request);
        return made.failed() ? made.getCode() : client->invoke(request, response);
    }

    // Tears down in reverse order. The neighbour is disconnected and dissociated while the agent
    // still runs, and the agent is stopped and joined before the instance and peer it uses are
    // destroyed.
    void TearDown() override
    {
        if (neighbour) {
            neighbour->disconnect();
            neighbour->dissociate();
        }
        client.reset();
        neighbour.reset();
        if (agent) {
            EXPECT_EQ(agent->stop(), 2000);
            EXPECT_EQ(agent->join(-1), 2000);
        }
        agent.reset();
        instance.reset();
        peer.reset();
    }

    // Declared first, so its certificate policy is in place before the other members exist and is
    // restored only after they are gone.
    rpctest::TestTrust trust;
    std::unique_ptr<qvtest::GatewayPeer> peer;
    std::unique_ptr<qvtest::DirectGatewayInstance> instance;
    std::unique_ptr<comm::rpcapi::RpcAgent> agent;
    std::shared_ptr<RpcNeighborAdaptor> neighbour;
    std::shared_ptr<comm::rpcapi::ClientAdaptor> client;
};

TEST_F(RpcEndToEndTest, SecureCommunicationsCallReachesTheGatewayService)
{
    start({});
    QvContainer params;
    // 1999 'Q' characters plus a final '!' make a 2000-character payload; the last character shows
    // it arrived whole.
    const std::string payload = std::string(1999, 'Q') + "!";
    params.setString(u"x", qvtest::qvString(payload));
    comm::rpcapi::RpcResponsePtr response;
    ASSERT_EQ(call(u"REMOTELOGGING.1", u"test", params, 20, response), 2000);

    // One connection carried the whole exchange: the pings, TLS, the join and one request.
    const auto records = peer->connections();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pingsAnswered, 3) << "the gateway provider's pings before TLS";
    EXPECT_TRUE(records[0].tlsEstablished);
    ASSERT_TRUE(records[0].joinRequest);
    ASSERT_EQ(records[0].rpcRequests.size(), 1u);
    const qvtest::GatewayRpcRequest& seen = records[0].rpcRequests[0];
    EXPECT_EQ(seen.service, "REMOTELOGGING.1");
    EXPECT_EQ(seen.procedure, "test");
    EXPECT_EQ(seen.priority, 1);
    EXPECT_EQ(seen.channelSecond, 4) << "priority class 1";
    EXPECT_EQ(seen.timeout, 10) << "the first attempt waits the first resend interval";
    QvString x;
    seen.params->getString(u"x", x);
    EXPECT_EQ(qvtest::utf8(x), payload);
}

TEST_F(RpcEndToEndTest, AddressRangesComeBackInTheOlderReplyForm)
{
    qvtest::GatewayRpcOptions rpc;
    // A comment line and three address lines, two of them with trailing text; the reply must
    // return this text unchanged.
    rpc.wizardIpRanges = "# probe servers\n127.0.59.2 first\n127.0.59.3\n127.0.59.4 third\n";
    start(rpc);
    comm::rpcapi::RpcResponsePtr response;
    ASSERT_EQ(call(u"SrvrMgmt.1", u"getWizardIPRanges", QvContainer(), 20, response), 2000);
    ASSERT_TRUE(response);
    QvContainer answer;
    // The older form nests the answer: a "qvResult" entry, and a "params" container that holds
    // WizardIPRanges.
    ASSERT_EQ(response->getParams(answer).getCode(), 2000);
    QvResult qvResult;
    ASSERT_EQ(answer.getResult(u"qvResult", qvResult).getCode(), 2000);
    EXPECT_EQ(qvResult.getCode(), 2000);
    QvContainer params;
    ASSERT_EQ(answer.getContainer(u"params", params).getCode(), 2000);
    QvString ranges;
    ASSERT_EQ(params.getString(u"WizardIPRanges", ranges).getCode(), 2000);
    EXPECT_EQ(qvtest::utf8(ranges), rpc.wizardIpRanges);
}

TEST_F(RpcEndToEndTest, AnErrorClassOrABudgetUnderASecondFailsTheCall)
{
    qvtest::GatewayRpcOptions rpc;
    rpc.mode = qvtest::GatewayRpcMode::eErrorClass;
    start(rpc);
    comm::rpcapi::RpcResponsePtr response;
    // The error-class answer comes back as 8200; the same mode with a time-out of 0 gives 2024
    // instead.
    EXPECT_EQ(call(u"REMOTELOGGING.1", u"test", QvContainer(), 20, response), 8200);
    EXPECT_EQ(call(u"REMOTELOGGING.1", u"test", QvContainer(), 0, response), 2024) << "a budget under a second";
}

TEST_F(RpcEndToEndTest, AGatewayThatNeverAnswersTimesTheCallOut)
{
    qvtest::GatewayRpcOptions rpc;
    rpc.mode = qvtest::GatewayRpcMode::eNoAnswer;
    start(rpc);
    comm::rpcapi::RpcResponsePtr response;
    // A 2-second time-out ends the call with 2024. The peer logged the single request with
    // answeredWith 0, the value the close-mid-call test calls unanswered.
    EXPECT_EQ(call(u"REMOTELOGGING.1", u"test", QvContainer(), 2, response), 2024);
    const auto records = peer->connections();
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(records[0].rpcRequests.size(), 1u);
    EXPECT_EQ(records[0].rpcRequests[0].answeredWith, 0);
}

// Resends come 10 s after a request, so these calls run on the real clock for
// about that long.
TEST_F(RpcEndToEndTest, APlaceholderAnswerIsFollowedByTheRealOneAfterTheResend)
{
    qvtest::GatewayRpcOptions rpc;
    rpc.mode = qvtest::GatewayRpcMode::ePlaceholderFirst;
    start(rpc);
    comm::rpcapi::RpcResponsePtr response;
    // The call succeeds only with the second answer. 8100 went to the first request and 8000 to
    // the resend, which carries the same messageId.
    EXPECT_EQ(call(u"REMOTELOGGING.1", u"test", QvContainer(), 20, response), 2000);
    const auto records = peer->connections();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].rpcRequests.size(), 2u);
    EXPECT_EQ(records[0].rpcRequests[0].answeredWith, 8100);
    EXPECT_EQ(records[0].rpcRequests[1].answeredWith, 8000);
    EXPECT_EQ(records[0].rpcRequests[1].messageId, records[0].rpcRequests[0].messageId);
}

TEST_F(RpcEndToEndTest, ACallClosedMidwayIsResentOverTheRejoin)
{
    qvtest::GatewayRpcOptions rpc;
    rpc.mode = qvtest::GatewayRpcMode::eCloseMidCall;
    start(rpc);
    comm::rpcapi::RpcResponsePtr response;
    EXPECT_EQ(call(u"REMOTELOGGING.1", u"test", QvContainer(), 20, response), 2000);
    const auto records = peer->connections();
    // At least two connections are expected: the first closed with its request unanswered, and the
    // second joined again and answered the resent request with 8000.
    ASSERT_GE(records.size(), 2u);
    ASSERT_EQ(records[0].rpcRequests.size(), 1u);
    EXPECT_EQ(records[0].rpcRequests[0].answeredWith, 0) << "closed unanswered";
    ASSERT_TRUE(records[1].joinRequest);
    ASSERT_EQ(records[1].rpcRequests.size(), 1u);
    EXPECT_EQ(records[1].rpcRequests[0].answeredWith, 8000);
}

TEST_F(RpcEndToEndTest, ARefusedRejoinKillsTheNeighbourAndClosesItsClient)
{
    qvtest::GatewayRpcOptions rpc;
    rpc.mode = qvtest::GatewayRpcMode::eCloseMidCall;
    start(rpc);
    qvtest::GatewayJoin refusal;
    refusal.resultCode = 9001;
    // Runs beside the blocking call. It waits up to 20 s for the first connection to close, and
    // only then makes the peer refuse joins with 9001.
    std::thread refuseRejoins([&] {
        // Once the first connection is closed mid-call, joins are refused.
        if (peer->waitFor([](const auto& records) { return !records.empty() && records[0].closed; }, 20s))
            peer->setJoin(refusal);
    });
    comm::rpcapi::RpcResponsePtr response;
    // With rejoins refused, the call ends with 2014. The thread is joined here, before TearDown
    // destroys the peer it refers to.
    EXPECT_EQ(call(u"REMOTELOGGING.1", u"test", QvContainer(), 20, response), 2014);
    refuseRejoins.join();
    int32 status = 0;
    // The neighbour's connection status is 3 and its client is closed, matching the adaptor test's
    // status 3.
    neighbour->getConnectionStatus(status);
    EXPECT_EQ(status, 3);
    int32 state = 0;
    client->getState(state);
    EXPECT_EQ(state, comm::rpcapi::ClientAdaptor::kClosed);
}

} // namespace rpc_end_to_end_test
