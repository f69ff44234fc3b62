/*
 * Exercises the wizard's RPC session and neighbour adaptors without a network. RpcSessionAdaptor
 * is built with a factory that hands it a RecordingSession and keeps a weak pointer to it, so the
 * test can see when the session is released. start, createNeighbor, idle and shutdown are then
 * driven in order, and their codes and states are checked. RpcNeighborAdaptor is driven directly
 * over AcceptingAgent, whose code-returning calls give 2000, except getNeighborStatus, which gives
 * 2. A RecordingListener collects each connection-status report the neighbour passes on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/comm/rpcapi/AgentTestSupport.h"
#include "tests/support/comm/CommTestEnvironment.h"
#include "tests/support/LogCapture.h"
#include "wizard/lib/Rpc/RpcSessionAdaptor.h"

namespace rpc_adaptors_test {

using comm::wiz::IRpcConnectionListener;
using comm::wiz::RpcNeighborAdaptor;
using comm::wiz::RpcSessionAdaptor;

// Registered during static initialization, so the environment is set up before any test here runs;
// gtest takes ownership of it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);

// An agent that accepts every call, so that only the test reports statuses.
class AcceptingAgent final : public comm::rpcapi::IRpcAgent
{
public:
    int64 getSessionId() const override { return 11; }
    int32 getNeighborStatus(int32, int32) override { return 2; }
    int32 associateNeighbor(comm::rpcapi::INeighborObject*) override { return 2000; }
    int32 associateService(comm::rpc::ServiceAdaptor*) override { return 2000; }
    int32 dissociateNeighbor(int32) override { return 2000; }
    int32 dissociateClient(int32, int32) override { return 2000; }
    int32 dissociateService(int32) override { return 2000; }
    int32 connectNeighbor(int32) override { return 2000; }
    int32 disconnectNeighbor(int32) override { return 2000; }
    int32 setChannelPriority(int32, int32) override { return 2000; }
    int32 postRequest(comm::rpcapi::ClientAdaptor*, const comm::rpcapi::RpcCallRequestPtr&) override { return 2000; }
    int32 cancelRequest(int32, int32) override { return 2000; }
    int32 postResponse(const comm::rpcapi::RpcResponsePtr&, const comm::rpcapi::RequestContext&) override
    {
        return 2000;
    }
};

class RecordingListener final : public IRpcConnectionListener
{
public:
    void connectionStatusChanged(int32 neighbourId, int32 status, int32 result) override
    {
        // Each report is stored as {neighbourId, status, result}, so a whole sequence can be
        // compared against one vector literal.
        reports.push_back({neighbourId, status, result});
    }
    std::vector<std::vector<int32>> reports;
};

// A session adaptor over an in-memory session; the test's socket instance 0
// gives the agent a thread of the pool.
struct StartedSession
{
    // A weak pointer, so holding it does not keep the session alive; expired() shows whether the
    // adaptor has let the session go.
    std::weak_ptr<comm::session::rpc::IRpcSession> session;
    std::unique_ptr<RpcSessionAdaptor> adaptor;

    StartedSession()
    {
        // The factory builds a RecordingSession from the parameters' session id and kind, records
        // it in session and returns 2000 to the adaptor.
        adaptor = std::make_unique<RpcSessionAdaptor>(
            11, 0, [this](const comm::rpcapi::RpcSessionParameters& parameters,
                          std::shared_ptr<comm::session::rpc::IRpcSession>& out) {
                out = std::make_shared<rpcapi_testing::RecordingSession>(parameters.sessionId, parameters.sessionKind);
                session = out;
                return 2000;
            });
    }
};

// One gateway, with one entry in each of the four parallel lists.
comm::config::ServerAddresses gatewayAddresses()
{
    comm::config::ServerAddresses addresses;
    addresses.addresses = {QvString(u"gw.test")};
    addresses.names = {QvString(u"gw.test")};
    addresses.ips = {QvString(u"127.0.59.1")};
    addresses.ports = {8200};
    return addresses;
}

TEST(RpcAdaptorsTest, SessionAdaptorOwnsItsAgentAndNeighbours)
{
    StartedSession started;
    RpcSessionAdaptor& adaptor = *started.adaptor;
    std::shared_ptr<RpcNeighborAdaptor> neighbour;
    // Before start, the neighbour calls answer 2021; a second start answers the same code.
    EXPECT_EQ(adaptor.createNeighbor(gatewayAddresses(), neighbour), 2021) << "not started";
    EXPECT_EQ(adaptor.removeNeighbor(1), 2021);
    // start runs the factory, so from here the session exists.
    ASSERT_EQ(adaptor.start(), 2000);
    EXPECT_EQ(adaptor.start(), 2021);
    EXPECT_FALSE(started.session.expired());

    // The first neighbour gets id 1 and starts in kRegistered. Removing an id that was never
    // handed out gives 2008.
    ASSERT_EQ(adaptor.createNeighbor(gatewayAddresses(), neighbour), 2000);
    int32 value = 0;
    neighbour->getId(value);
    EXPECT_EQ(value, 1);
    neighbour->getState(value);
    EXPECT_EQ(value, RpcNeighborAdaptor::kRegistered);
    EXPECT_EQ(adaptor.removeNeighbor(7), 2008);
    // The second idle argument is read back as the idle timeout, here 60.
    EXPECT_EQ(adaptor.idle(2, 60), 2000);
    adaptor.getIdleTimeout(value);
    EXPECT_EQ(value, 60);

    // shutdown stops and joins the agent, releases the session and dissociates the neighbour,
    // whose status then reads 3. A second shutdown still answers 2000.
    EXPECT_EQ(adaptor.shutdown(), 2000);
    adaptor.getState(value);
    EXPECT_EQ(value, RpcSessionAdaptor::kShutDown);
    EXPECT_TRUE(started.session.expired()) << "the agent was stopped and joined, its session released";
    neighbour->getState(value);
    EXPECT_EQ(value, RpcNeighborAdaptor::kDissociated);
    EXPECT_EQ(neighbour->getNeighborStatus(value), 2000);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(adaptor.shutdown(), 2000) << "once only";
}

TEST(RpcAdaptorsTest, NeighbourStatesClientsAndStatusReports)
{
    // With a null agent, createClient before init gives 2021 and init itself gives 2002.
    RpcNeighborAdaptor unregistered(5, gatewayAddresses(), nullptr);
    std::shared_ptr<comm::rpcapi::ClientAdaptor> client;
    EXPECT_EQ(unregistered.createClient(client), 2021);
    EXPECT_EQ(unregistered.init(), 2002) << "no agent";

    AcceptingAgent agent;
    // Over AcceptingAgent, init succeeds once; a second init gives 2021.
    const auto neighbour = std::make_shared<RpcNeighborAdaptor>(1, gatewayAddresses(), &agent);
    ASSERT_EQ(neighbour->init(), 2000);
    EXPECT_EQ(neighbour->init(), 2021);
    const auto listener = std::make_shared<RecordingListener>();
    // A null listener is refused. Adding the same listener twice is accepted, yet the report list
    // below holds one entry per status, so it is listed only once.
    EXPECT_EQ(neighbour->addListener(nullptr), 2002);
    ASSERT_EQ(neighbour->addListener(listener), 2000);
    ASSERT_EQ(neighbour->addListener(listener), 2000) << "listed once";
    ASSERT_EQ(neighbour->createClient(client), 2000);
    EXPECT_EQ(neighbour->getAddresses().ips, gatewayAddresses().ips);
    int32 state = 0;
    // connect moves the neighbour to kConnected, and disconnect moves it back to kRegistered.
    EXPECT_EQ(neighbour->connect(), 2000);
    neighbour->getState(state);
    EXPECT_EQ(state, RpcNeighborAdaptor::kConnected);
    EXPECT_EQ(neighbour->disconnect(), 2000);
    neighbour->getState(state);
    EXPECT_EQ(state, RpcNeighborAdaptor::kRegistered);

    // Status 2 is refused with 2029 and reaches no listener. Status 0 is reported once, and
    // repeating it gives 2029.
    EXPECT_EQ(neighbour->handleConnectionStatus(2, 2000), 2029) << "the status it already has";
    EXPECT_TRUE(listener->reports.empty());
    EXPECT_EQ(neighbour->handleConnectionStatus(0, 2000), 2000);
    EXPECT_EQ(neighbour->handleConnectionStatus(0, 2000), 2029);
    // Status 3 with result 9001 is reported, marks the neighbour kDead and closes the client made
    // earlier.
    EXPECT_EQ(neighbour->handleConnectionStatus(3, 9001), 2000);
    EXPECT_EQ(listener->reports, (std::vector<std::vector<int32>>{{1, 0, 2000}, {1, 3, 9001}}));
    neighbour->getState(state);
    EXPECT_EQ(state, RpcNeighborAdaptor::kDead);
    client->getState(state);
    EXPECT_EQ(state, comm::rpcapi::ClientAdaptor::kClosed) << "a dead neighbour closes its clients";
    std::shared_ptr<comm::rpcapi::ClientAdaptor> another;
    // A dead neighbour makes no new client (2019) and does not connect (2021).
    EXPECT_EQ(neighbour->createClient(another), 2019);
    EXPECT_EQ(neighbour->connect(), 2021);
    // The one client made has id 1; id 9 is unknown and gives 2008.
    EXPECT_EQ(neighbour->removeClient(9), 2008);
    EXPECT_EQ(neighbour->removeClient(1), 2000);
    // After dissociate, status handling answers 2019.
    EXPECT_EQ(neighbour->dissociate(), 2000);
    EXPECT_EQ(neighbour->handleConnectionStatus(0, 2000), 2019) << "dissociated";
}

} // namespace rpc_adaptors_test
