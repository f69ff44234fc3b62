// The project's side of the RPC comparison: the tests' gateway peer on
// 127.0.59.1 (TLS with the project's test CA, the join and the RPC transport,
// answering at once and keeping no record of the calls), a socket-library
// instance that reaches it directly, one RPC agent with services of its own,
// and endpoints (a neighbour with its clients) made on it.
#pragma once

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "comm/app/ProviderRegistration.h"
#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/rpcapi/RpcAgent.h"
#include "runtime/Shared/Init/RuntimeInitializersStore.h"
#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/WideText.h"
#include "tests/support/comm/DirectGatewayInstance.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/wizard/lib/Rpc/RpcTestTrust.h"
#include "wizard/lib/Rpc/RpcNeighborAdaptor.h"

namespace rpcbench {

inline void require(bool condition, const char* what)
{
    if (!condition) throw std::runtime_error(what);
}

// The test CA is read from the source tree.
inline bool pointAtSources()
{
    ::setenv("QV_TEST_SOURCE_DIR", QV_COMPARE_SOURCE_DIR, 0);
    return true;
}

// The platform's providers and runtime, open while it lives.
class OpenProviders
{
public:
    OpenProviders()
    {
        comm::registerProviderFactories();
        RuntimeInitializersStore::getInstance().runInitializers();
        require(RuntimeInitializersStore::getInstance().getResult().succeeded(), "runtime initialisers");
    }
    ~OpenProviders() { RuntimeInitializersStore::getInstance().runShutdown(); }
    OpenProviders(const OpenProviders&) = delete;
    OpenProviders& operator=(const OpenProviders&) = delete;
};

class Environment
{
public:
    static constexpr const char* kGatewayAddress = "127.0.59.1";

    Environment()
    {
        require(_instance.ready(), "socket-library instance");
        comm::rpcapi::RpcAgentConfig config;
        config.sessionId = 59;
        config.servicesSelector = _instance.id();
        config.sessionKind = 1;
        config.services = std::make_shared<comm::app::service::ApplicationServicesConfig>();
        config.services->ownerKey = 1;
        comm::rpcapi::RpcAgentStats stats{std::make_shared<comm::app::service::ApplicationServicesStats>()};
        require(comm::app::service::ApplicationServicesFactory::buildConfig(*config.services).succeeded() &&
                    comm::app::service::ApplicationServicesFactory::buildStats(*stats.services).succeeded(),
                "agent configuration");
        config.services->io.security->allowTestCerts = 1;
        _agent = std::make_unique<comm::rpcapi::RpcAgent>(config, stats);
        require(_agent->start() == 2000, "agent start");
    }
    ~Environment()
    {
        _agent->stop();
        _agent->join(-1);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    comm::rpcapi::RpcAgent& agent() { return *_agent; }
    comm::config::ServerAddresses gatewayAddresses() const
    {
        comm::config::ServerAddresses addresses;
        addresses.addresses = {QvString(u"gw.test")};
        addresses.names = {QvString(u"gw.test")};
        addresses.ips = {qvtest::qvString(kGatewayAddress)};
        addresses.ports = {_peer.port()};
        return addresses;
    }

private:
    static qvtest::GatewayPeerOptions peerOptions()
    {
        qvtest::GatewayPeerOptions options;
        options.address = kGatewayAddress;
        // The socket library's connect stage pings in the clear before the TLS handler runs.
        options.tls = qvtest::GatewayTls{crypto_test::TestAuthority::get().gateway, {}, true, 3};
        options.join = qvtest::GatewayJoin{};
        // A server that answers at once and keeps nothing of the calls.
        options.rpc = qvtest::GatewayRpcOptions{};
        options.rpc->record = false;
        options.lifetime = std::chrono::minutes(10);
        return options;
    }

    bool _sources = pointAtSources();
    OpenProviders _providers;
    rpctest::TestTrust _trust;
    qvtest::GatewayPeer _peer{peerOptions()};
    qvtest::DirectGatewayInstance _instance{_peer.port(), crypto_test::kGatewayName,
                                            sockets::jscheduler::test::ipv4Of(127, 0, 59, 1)};
    std::unique_ptr<comm::rpcapi::RpcAgent> _agent;
};

// A connected neighbour with `clients` clients; each client makes one call at a time.
class Endpoint
{
public:
    Endpoint(Environment& environment, int clients)
        : _neighbour(std::make_shared<comm::wiz::RpcNeighborAdaptor>(1, environment.gatewayAddresses(),
                                                                      &environment.agent()))
    {
        require(_neighbour->init() == 2000, "neighbour");
        for (int each = 0; each < clients; ++each) {
            std::shared_ptr<comm::rpcapi::ClientAdaptor> client;
            require(_neighbour->createClient(client) == 2000, "client");
            _clients.push_back(client);
        }
        require(_neighbour->connect() == 2000, "connect");
    }
    ~Endpoint()
    {
        _neighbour->disconnect();
        _neighbour->dissociate();
    }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // "REMOTELOGGING.1"/"test" with the text as its one parameter, on the client.
    void call(int client, const std::string& text)
    {
        QvContainer params;
        params.setString(u"x", qvtest::qvString(text));
        std::shared_ptr<comm::rpcapi::RpcCallRequest> request;
        require(comm::rpcapi::RpcCallRequest::make(QvString(u"REMOTELOGGING.1"), QvString(u"test"), params, nullptr,
                                                   20, 1, 0, request)
                    .succeeded(),
                "request");
        comm::rpcapi::RpcResponsePtr response;
        require(_clients[static_cast<size_t>(client)]->invoke(request, response) == 2000, "call");
    }

private:
    std::shared_ptr<comm::wiz::RpcNeighborAdaptor> _neighbour;
    std::vector<std::shared_ptr<comm::rpcapi::ClientAdaptor>> _clients;
};

} // namespace rpcbench
