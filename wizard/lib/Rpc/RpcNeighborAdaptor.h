#pragma once
// One gateway neighbour of the test library's RPC session: the platform's
// neighbour object, which owns the clients and the service on it and tells
// its listeners every new connection status. States: 0 created, 1 registered
// with the agent, 2 connected, 3 dead (status 3 reported), 4 dissociated.
// Called from the tests' threads and, with status reports, from the
// platform's; calls into the agent that may call back run without the lock.

#include <map>
#include <memory>
#include <vector>

#include <atomic>

#include "comm/logging/SessionTag.h"
#include "comm/rpcapi/ClientAdaptor.h"
#include "comm/rpcapi/INeighborObject.h"
#include "comm/rpcapi/adaptor/ServiceAdaptor.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Rpc/IRpcConnectionListener.h"

namespace comm::wiz {

class RpcNeighborAdaptor final : public comm::rpcapi::INeighborObject
{
public:
    enum State : int32 { kCreated = 0, kRegistered = 1, kConnected = 2, kDead = 3, kDissociated = 4 };
    static constexpr int32 kDeadStatus = 3;

    RpcNeighborAdaptor(int32 neighbourId, comm::config::ServerAddresses addresses, comm::rpcapi::IRpcAgent* agent);
    // dissociate.
    ~RpcNeighborAdaptor() override;

    int32 getId(int32& out) const override;
    int32 getState(int32& out);
    int32 getConnectionStatus(int32& out);
    // 3 once dissociated, else the agent's status of the neighbour.
    int32 getNeighborStatus(int32& out);
    // The result that came with the status reported last, also when that status
    // repeated the one before (the platform's last connection failure while the
    // neighbour is not connected); 2000 before any report.
    int32 getLastStatusResult(int32& out);
    // 2021 unless registered; the agent's failure (logged).
    int32 connect();
    // Connected: closes the clients (marking them closed when the neighbour is
    // dead), then the agent's disconnect. Otherwise 2000.
    int32 disconnect();

    int32 getClientCount(int32& out);
    // 2021 before registration; 2008 for an unknown id.
    int32 getClient(int32 clientId, std::shared_ptr<comm::rpcapi::ClientAdaptor>& out);
    // 2019 when dead; 2021 unless registered or connected; 2004; the client's
    // init failure (logged).
    int32 createClient(std::shared_ptr<comm::rpcapi::ClientAdaptor>& out);
    // 2021 before registration; 2008 for an unknown id; the client's dissociate failure.
    int32 removeClient(int32 clientId);

    // 1001 or 1000.
    int32 hasService();
    int32 getService(std::shared_ptr<comm::rpc::ServiceAdaptor>& out);
    // 2019 when dead; 2021 unless registered or connected; 2009 when one is there.
    int32 createService(std::shared_ptr<comm::rpc::IRpcServiceHandler> handler,
                        std::shared_ptr<comm::rpc::ServiceAdaptor>& out);
    int32 removeService();

    // 2002 for none; 2019 unless registered or connected.
    int32 addListener(const std::shared_ptr<IRpcConnectionListener>& listener);
    int32 removeListener(const std::shared_ptr<IRpcConnectionListener>& listener);

    comm::config::ServerAddresses getAddresses() const override;
    int32 getStream() const override;
    void setStream(int32 stream) override;
    // 2019 once dissociated; 2029 for the status reported last (no listener is
    // told, its result is kept); status 3 makes the neighbour dead and closes
    // its clients.
    int32 handleConnectionStatus(int32 status, int32 result) override;

    // Registers with the agent: 2021 unless just created; 2002 without agent.
    int32 init();
    // Dissociates the clients and the service, then has the agent forget the
    // neighbour; the first failure. 2000 once dissociated.
    int32 dissociate();

private:
    using ClientMap = std::map<int32, std::shared_ptr<comm::rpcapi::ClientAdaptor>>;

    void _closeClients(bool markClosed);
    // Drops the listener and every expired entry; the caller holds both locks.
    void _forgetListener(const std::shared_ptr<IRpcConnectionListener>& listener);

    const int32 _neighbourId;
    int32 _state = kCreated;
    int32 _connectionStatus = 2;
    int32 _lastStatusResult = 2000;
    const comm::config::ServerAddresses _addresses;
    comm::rpcapi::IRpcAgent* _agent;
    std::atomic<int32> _stream{0};
    ClientMap _clients;
    int32 _clientCounter = 0;
    std::shared_ptr<comm::rpc::ServiceAdaptor> _service;
    std::vector<std::weak_ptr<IRpcConnectionListener>> _listeners;
    mutable QvMutex _lock{u"RpcNeighborAdaptor"};
    QvMutex _listenersLock{u"RpcNeighborListeners"};
    comm::logging::SessionTag _tag;
};

} // namespace comm::wiz
