#pragma once
// The front door of the RPC API for one endpoint session. start makes the
// session's application thread "rpc-agent/<microseconds>" (with application
// services of its own when the configuration asks for them), opens the session
// and starts the session agent on it; every call of the RPC API then enters
// the application thread through the services warden and is passed to the
// session agent. stop stops the session agent and the thread; join waits for
// the thread and, after stop, shuts the session agent down. Any thread may
// call it; start, stop and join serialise on the warden's lock.

#include <memory>
#include <mutex>

#include "comm/app/service/ApplicationServices.h"
#include "comm/app/thread/ApplicationThread.h"
#include "comm/logging/SessionTag.h"
#include "comm/rpcapi/EndpointSessionOpener.h"
#include "comm/rpcapi/IRpcAgent.h"
#include "comm/rpcapi/RpcSessionParameters.h"
#include "comm/rpcapi/agent/ServicesWarden.h"
#include "comm/rpcapi/agent/SessionAgent.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/StartableState.h"

namespace comm::rpcapi {

struct RpcAgentConfig
{
    // Empty or incomplete handles are built as stand-alone trees when the agent
    // has services of its own.
    std::shared_ptr<app::service::ApplicationServicesConfig> services;
    int64 sessionId = 0;
    // Non-zero asks for services of the agent's own; names the socket-library
    // instance their io service makes its sockets in.
    int64 servicesSelector = 0;
    uint16 sessionKind = 0;
};

struct RpcAgentStats
{
    std::shared_ptr<app::service::ApplicationServicesStats> services;
};

class RpcAgent final : public IRpcAgent, public comm::thread::IStartable
{
public:
    static constexpr int32 kBoundThreadPriority = 4;

    // The session is an endpoint session unless another opener is given.
    RpcAgent(const RpcAgentConfig& config, const RpcAgentStats& stats,
             RpcSessionOpener openSession = openEndpointSession);
    // stop, then join without a time-out.
    ~RpcAgent() override;
    RpcAgent(const RpcAgent&) = delete;
    RpcAgent& operator=(const RpcAgent&) = delete;

    int64 getSessionId() const override { return _config.sessionId; }
    // The session agent's answer; 3 without one or when the warden cannot be entered.
    int32 getNeighborStatus(int32 neighbourId, int32 flags) override;
    // The forwarded calls answer 2019 unless the agent runs with a session agent
    // and the warden could be entered; a success as 2000. The dissociations
    // return once nothing runs on the object's delivery stream any more.
    int32 associateNeighbor(INeighborObject* neighbour) override;
    int32 associateService(comm::rpc::ServiceAdaptor* service) override;
    int32 dissociateNeighbor(int32 neighbourId) override;
    int32 dissociateClient(int32 neighbourId, int32 clientId) override;
    int32 dissociateService(int32 neighbourId) override;
    int32 connectNeighbor(int32 neighbourId) override;
    int32 disconnectNeighbor(int32 neighbourId) override;
    int32 setChannelPriority(int32 priorityClass, int32 value) override;
    int32 postRequest(ClientAdaptor* client, const RpcCallRequestPtr& request) override;
    // Passed on whenever there is a session agent; always 2000.
    int32 cancelRequest(int32 neighbourId, int32 clientId) override;
    int32 postResponse(const RpcResponsePtr& response, const RequestContext& context) override;

    // 2019 when started before; 2007 without a threading provider, 2014 while
    // it closes; the failure of the services, the thread, the session or the
    // session agent (logged at level 3). A failed session or agent leaves the
    // agent running with its thread told to stop.
    int32 start() override;
    // The thread's stop result.
    int32 stop() override;
    // 2019 before start; the thread's join failure (2024 after timeoutMs, -1
    // waits without end); after stop, the session agent's shutdown result.
    int32 join(int32 timeoutMs);

    const RpcAgentConfig& getConfig() const { return _config; }
    const RpcAgentStats& getStats() const { return _stats; }
    // The application thread's name (empty before start).
    QvString threadName() const;

private:
    // Whether a forwarded call wakes the application thread afterwards to look
    // at what the call posted.
    enum class ThreadWake { kWake, kNone };

    template <typename Call>
    int32 _forward(Call&& call, ThreadWake wake = ThreadWake::kWake);
    // Forwards a dissociation, then joins the stream it retired once the warden
    // is free (a delivery on that stream may be waiting to enter), so that the
    // caller may free the object on return. Not joined when called on a
    // delivery stream: a later dissociation or the shutdown ends it.
    template <typename Call>
    int32 _dissociate(Call&& call, ThreadWake wake = ThreadWake::kWake);
    std::shared_ptr<agent::ServicesWarden> _currentWarden() const;
    bool _needsOwnServices() const;
    int32 _buildServices();
    int32 _startThread();
    int32 _attachHandles(app::thread::ApplicationThread& thread);
    int32 _startAgents();

    comm::thread::StartableState _state;
    RpcAgentConfig _config;
    RpcAgentStats _stats;
    RpcSessionOpener _openSession;
    agent::SessionAgent::Context _context;
    std::shared_ptr<app::service::ApplicationServices> _services;
    std::shared_ptr<app::thread::ApplicationThread> _thread;
    std::shared_ptr<comm::thread::ILockable> _lock;
    mutable std::mutex _wardenSwap;  // guards the pointer only; the warden is replaced when the thread starts
    std::shared_ptr<agent::ServicesWarden> _warden;
    std::shared_ptr<agent::SessionAgent> _sessionAgent;
    logging::SessionTag _tag;
};

} // namespace comm::rpcapi
