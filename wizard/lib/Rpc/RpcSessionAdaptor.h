#pragma once
// The test library's RPC session: it owns one RPC agent (with services of its
// own over the test's socket-library instance) and the gateway neighbours on
// it. States: 0 created, 1 started, 2 shut down; calls that need a started
// session answer 2021 before start. Any thread; calls into neighbours that may
// call back run without the lock.

#include <map>
#include <memory>

#include "comm/logging/SessionTag.h"
#include "comm/rpcapi/RpcAgent.h"
#include "runtime/Shared/Code/IFoundationObject.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Rpc/RpcNeighborAdaptor.h"

namespace comm::wiz {

class RpcSessionAdaptor final : public IFoundationObject
{
public:
    enum State : int32 { kCreated = 0, kStarted = 1, kShutDown = 2 };
    static constexpr uint16 kSessionKind = 1;

    RpcSessionAdaptor(int64 sessionId, int64 socketInstanceId,
                      comm::rpcapi::RpcSessionOpener openSession = comm::rpcapi::openEndpointSession);
    // shutdown.
    ~RpcSessionAdaptor() override;

    int32 getSessionId(int64& out) const;
    int32 getState(int32& out);
    int32 getIdleThreshold(int32& out);
    int32 getIdleTimeout(int32& out);
    // Started: dissociates every neighbour, stops the agent and waits for its
    // thread; the first failure. Otherwise 2000.
    int32 shutdown();
    // The agent's channel priority (threshold, timeout); its failure is logged.
    int32 idle(int32 threshold, int32 timeout);
    int32 getNeighborCount(int32& out);
    // 2021 before start; 2008 for an unknown id.
    int32 getNeighbor(int32 neighbourId, std::shared_ptr<RpcNeighborAdaptor>& out);
    // A registered neighbour: 2021 unless started; 2004; its init failure (logged).
    int32 createNeighbor(const comm::config::ServerAddresses& addresses, std::shared_ptr<RpcNeighborAdaptor>& out);
    // 2021 before start; 2008 for an unknown id; its dissociate failure (logged).
    int32 removeNeighbor(int32 neighbourId);

    // Whether the agent's TLS trusts the project's test CA; read by start.
    void setAllowTestCerts(bool allow) { _allowTestCerts = allow; }
    // Makes and starts the agent: 2021 unless just created; 2004; the agent's failure.
    int32 start();

private:
    const int64 _sessionId;
    const int64 _socketInstanceId;
    comm::rpcapi::RpcSessionOpener _openSession;
    int32 _state = kCreated;
    bool _allowTestCerts = false;
    std::unique_ptr<comm::rpcapi::RpcAgent> _agent;
    std::map<int32, std::shared_ptr<RpcNeighborAdaptor>> _neighbours;
    int32 _neighbourCounter = 0;
    int32 _idleThreshold = 1;
    int32 _idleTimeout = 300;
    QvMutex _lock{u"RpcSessionAdaptor"};
    comm::logging::SessionTag _tag;
};

} // namespace comm::wiz
