#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/provider/ProviderRegistration.h"
#include "runtime/Shared/Init/RuntimeInitializersStore.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"
#include "tests/support/LogCapture.h"
#include "wizard/lib/Rpc/RpcSessionAdaptor.h"

namespace rpc_adaptors_test {

using comm::wiz::IRpcConnectionListener;
using comm::wiz::RpcNeighborAdaptor;
using comm::wiz::RpcSessionAdaptor;

// The platform's providers, open from the first test to the last.
class ProvidersEnvironment final : public testing::Environment
{
public:
    void SetUp() override
    {
        comm::registerProviderFactories();
        RuntimeInitializersStore::getInstance().runInitializers();
        ASSERT_TRUE(RuntimeInitializersStore::getInstance().getResult().succeeded());
    }
    void TearDown() override { RuntimeInitializersStore::getInstance().runShutdown(); }
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ProvidersEnvironment);

class RecordingListener final : public IRpcConnectionListener
{
public:
    void connectionStatusChanged(int32 neighbourId, int32 status, int32 result) override
    {
        reports.push_back({neighbourId, status, result});
    }
    std::vector<std::vector<int32>> reports;
};

// A session adaptor over an in-memory session; the test's socket instance 0
// gives the agent a thread of the pool.
struct StartedSession
{
    std::weak_ptr<comm::session::rpc::IRpcSession> session;
    std::unique_ptr<RpcSessionAdaptor> adaptor;

    StartedSession()
    {
        adaptor = std::make_unique<RpcSessionAdaptor>(
            11, 0, [this](const comm::rpcapi::RpcSessionParameters& parameters,
                          std::shared_ptr<comm::session::rpc::IRpcSession>& out) {
                out = std::make_shared<rpcapi_testing::RecordingSession>(parameters.sessionId, parameters.sessionKind);
                session = out;
                return 2000;
            });
    }
};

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
    EXPECT_EQ(adaptor.createNeighbor(gatewayAddresses(), neighbour), 2021) << "not started";
    EXPECT_EQ(adaptor.removeNeighbor(1), 2021);
    ASSERT_EQ(adaptor.start(), 2000);
    EXPECT_EQ(adaptor.start(), 2021);
    EXPECT_FALSE(started.session.expired());

    ASSERT_EQ(adaptor.createNeighbor(gatewayAddresses(), neighbour), 2000);
    int32 value = 0;
    neighbour->getId(value);
    EXPECT_EQ(value, 1);
    neighbour->getState(value);
    EXPECT_EQ(value, RpcNeighborAdaptor::kRegistered);
    EXPECT_EQ(adaptor.removeNeighbor(7), 2008);
    EXPECT_EQ(adaptor.idle(2, 60), 2000);
    adaptor.getIdleTimeout(value);
    EXPECT_EQ(value, 60);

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
    RpcNeighborAdaptor unregistered(5, gatewayAddresses(), nullptr);
    std::shared_ptr<comm::rpcapi::ClientAdaptor> client;
    EXPECT_EQ(unregistered.createClient(client), 2021);
    EXPECT_EQ(unregistered.init(), 2002) << "no agent";

    StartedSession started;
    ASSERT_EQ(started.adaptor->start(), 2000);
    std::shared_ptr<RpcNeighborAdaptor> neighbour;
    ASSERT_EQ(started.adaptor->createNeighbor(gatewayAddresses(), neighbour), 2000);
    const auto listener = std::make_shared<RecordingListener>();
    EXPECT_EQ(neighbour->addListener(nullptr), 2002);
    ASSERT_EQ(neighbour->addListener(listener), 2000);
    ASSERT_EQ(neighbour->addListener(listener), 2000) << "listed once";
    ASSERT_EQ(neighbour->createClient(client), 2000);
    EXPECT_EQ(neighbour->getAddresses().ips, gatewayAddresses().ips);

    EXPECT_EQ(neighbour->handleConnectionStatus(2, 2000), 2029) << "the status it already has";
    EXPECT_TRUE(listener->reports.empty());
    EXPECT_EQ(neighbour->handleConnectionStatus(0, 2000), 2000);
    EXPECT_EQ(neighbour->handleConnectionStatus(0, 2000), 2029);
    EXPECT_EQ(neighbour->handleConnectionStatus(3, 9001), 2000);
    EXPECT_EQ(listener->reports, (std::vector<std::vector<int32>>{{1, 0, 2000}, {1, 3, 9001}}));
    int32 state = 0;
    neighbour->getState(state);
    EXPECT_EQ(state, RpcNeighborAdaptor::kDead);
    client->getState(state);
    EXPECT_EQ(state, comm::rpcapi::ClientAdaptor::kClosed) << "a dead neighbour closes its clients";
    std::shared_ptr<comm::rpcapi::ClientAdaptor> another;
    EXPECT_EQ(neighbour->createClient(another), 2019);
    EXPECT_EQ(neighbour->connect(), 2021);
    EXPECT_EQ(neighbour->removeClient(9), 2008);
    EXPECT_EQ(neighbour->removeClient(1), 2000);
    EXPECT_EQ(started.adaptor->removeNeighbor(1), 2000);
    EXPECT_EQ(neighbour->handleConnectionStatus(0, 2000), 2019) << "dissociated";
}

} // namespace rpc_adaptors_test
