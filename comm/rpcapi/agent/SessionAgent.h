#pragma once
// Carries the RPC API's calls over one endpoint session: registers neighbours,
// services and clients with its adaptor agent, turns API requests and
// responses into session messages, pulls what the session has for this
// endpoint and hands it to the adaptor agent, and every 250 ms reports each
// neighbour's connection status and name.
//
// Its calls come from foreign threads under the services warden, and its two
// actions (delivery, monitoring) run on the application thread's scheduler:
// both hold the thread services' lock, so the agent's state needs no lock of
// its own. The actions hold a plain back pointer and are cancelled by stop.
// Answers to this endpoint's calls that the session hands over outside a
// warden (on the application thread) are delivered at once.

#include <memory>
#include <unordered_set>
#include <utility>

#include "comm/logging/SessionTag.h"
#include "comm/notify/NotifyNet.h"
#include "comm/rpcapi/IRpcAgent.h"
#include "comm/rpcapi/adaptor/AdaptorAgent.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/session/rpc/IRpcSession.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/StartableState.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::rpcapi::agent {

class SessionAgent final : public IRpcAgent,
                           public comm::thread::IStartable,
                           public comm::notify::INotifyTarget<long long>
{
public:
    using Context = std::pair<std::shared_ptr<comm::thread::service::IThreadServices>,
                              std::shared_ptr<comm::session::rpc::IRpcSession>>;

    // The channel of a priority class: 0, 1, 2 → 3, 4, 5; any other → 0.
    static int32 channelOfClass(int32 priorityClass);
    // The resend parameters of a delivery mode: 1 → (20, 120), 2 → none, any
    // other → (10, 100).
    static comm::session::rpc::ResendParameters resendOfMode(int32 deliveryMode);

    explicit SessionAgent(Context context);
    ~SessionAgent() override;
    SessionAgent(const SessionAgent&) = delete;
    SessionAgent& operator=(const SessionAgent&) = delete;

    int64 getSessionId() const override { return _sessionId; }
    int32 getNeighborStatus(int32 neighbourId, int32 flags) override;
    int32 associateNeighbor(INeighborObject* neighbour) override;
    int32 associateService(comm::rpc::ServiceAdaptor* service) override;
    int32 dissociateNeighbor(int32 neighbourId) override;
    int32 dissociateClient(int32 neighbourId, int32 clientId) override;
    int32 dissociateService(int32 neighbourId) override;
    int32 connectNeighbor(int32 neighbourId) override;
    int32 disconnectNeighbor(int32 neighbourId) override;
    int32 setChannelPriority(int32 priorityClass, int32 value) override;
    int32 postRequest(ClientAdaptor* client, const RpcCallRequestPtr& request) override;
    int32 cancelRequest(int32 neighbourId, int32 clientId) override;
    int32 postResponse(const RpcResponsePtr& response, const RequestContext& context) override;

    // 2019 when started before; 2021 without services or session; else the
    // monitor's post.
    int32 start() override;
    int32 stop() override;
    // stop, then the adaptor agent's shutdown (its streams joined).
    int32 shutdown();

    // Told by the session's net that messages wait on a channel (the payload).
    void notify(int64 value, const long long* payload) override;

    // Joins the delivery streams of dissociated objects. The agent that
    // enters this one under the warden calls it after every call, once it has
    // let go of the warden (a stream may be waiting for it); any thread.
    void endRetiredStreams() { _adaptorAgent.endRetiredStreams(); }

    comm::rpc::AdaptorAgent& adaptorAgent() { return _adaptorAgent; }

private:
    // An answer channel notified outside a warden while running.
    bool _deliversAtOnce(const comm::routing::rpc::ChannelKey& key) const;
    int32 _runDelivery();
    int32 _deliverMessages(const comm::routing::rpc::ChannelKey& key);
    int32 _deliverRequest(const comm::routing::rpc::ChannelKey& key, const comm::routing::rpc::RpcMessagePtr& message);
    int32 _deliverResponse(const comm::routing::rpc::ChannelKey& key, const comm::routing::rpc::RpcMessagePtr& message);
    int32 _manageConnections();
    int32 _post(const std::shared_ptr<comm::schedule::task::FunctionAction>& action, int64 periodMs);

    comm::thread::StartableState _state;
    Context _context;
    std::shared_ptr<comm::session::rpc::IRpcSession> _session;
    const int64 _sessionId;
    comm::rpc::AdaptorAgent _adaptorAgent;
    comm::notify::NotifyNet<long long> _net;
    std::unordered_set<comm::routing::rpc::ChannelKey, comm::routing::rpc::ChannelKeyHash> _pendingChannels;
    int32 _requestCounter = 0;
    std::shared_ptr<comm::schedule::task::FunctionAction> _monitorAction;
    std::shared_ptr<comm::schedule::task::FunctionAction> _deliveryAction;
    comm::logging::SessionTag _tag;
};

} // namespace comm::rpcapi::agent
