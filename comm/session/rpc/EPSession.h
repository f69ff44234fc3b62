#pragma once
// The RPC endpoint session: the object through which the agent layer of one
// endpoint talks to its neighbours (the gateways). It owns the session core
// (made at open), a local user peer in the routing engine, and the requests it
// sends again, with a growing timeout, until a real answer comes, they expire
// or they are cancelled. Everything it does runs in its quanta on the
// session's thread, or under the services warden from the agent's threads; it
// takes no lock of its own.
//
// Timers, in whole seconds of the platform clock: timer 0 drives the resend
// pass every second; timer 2 writes the statistics lines 300 seconds after
// open and then every 3600 seconds.

#include <memory>
#include <unordered_map>

#include "comm/logging/SessionTag.h"
#include "comm/routing/rpc/UserPeer.h"
#include "comm/session/rpc/ConnectProperties.h"
#include "comm/session/rpc/DelegateConnectionMonitor.h"
#include "comm/session/rpc/EPCoreFactory.h"
#include "comm/session/rpc/IEPSession.h"
#include "comm/session/rpc/IRpcSession.h"
#include "comm/session/schedule/SessionTimer.h"

namespace comm::session::rpc {

class EPSession final : public IEPSession, public IRpcSession, public std::enable_shared_from_this<EPSession>
{
public:
    struct Config
    {
        int64 sessionId = 0;
        // Its low byte is the priority of the agent's requests.
        uint16 kind = 0;
        SessionTransportGroups transportGroups;
        // 0: the process-wide version.
        uint16 protocolVersion = 0;
    };

    // The process-wide core factory when none is given.
    static std::shared_ptr<EPSession> create(Config config, std::shared_ptr<IEPCoreFactory> factory = nullptr);
    // Closes the session, then drops the user peer and the core.
    ~EPSession() override;
    EPSession(const EPSession&) = delete;
    EPSession& operator=(const EPSession&) = delete;

    // 2021 without a core factory or when open already; the core's making or
    // init failure; the user peer's; eNoMemory (2004).
    int32 open();
    // Disconnects every neighbour, drops the pending requests, clears the
    // timers and detaches the connection monitor.
    int32 close();
    // ePreconditionFailed (2021) unless the addresses are usable; adds the
    // neighbour when it is new, then connects it.
    int32 connect(const ConnectProperties& properties);
    int32 disconnectAll();
    // eExists (2009) for a known id; the local peer joins the neighbour's
    // channels (channel 2 stays suspended until associateService).
    int32 addNeighbor(int32 neighbourId, const ConnectProperties& properties);
    const Config& configuration() const { return _config; }
    const std::shared_ptr<EPSessionCore>& getCore() const { return _core; }
    comm::routing::rpc::IUserPeer* userPeer() const { return _userPeer.get(); }
    // Requests waiting for an answer (for checks).
    size_t pendingCount() const { return _pending.size(); }

    // IQuantumSession / IEPSession
    int64 sessionId() const override { return _config.sessionId; }
    void runQuantum() override;
    std::shared_ptr<IRpcConnectionMonitor> getConnectionMonitor() const override { return _monitor; }
    const SessionTransportGroups& transportGroups() const override { return _config.transportGroups; }
    uint16 protocolVersion() const override;

    // IRpcSession
    int64 getId() const override { return _config.sessionId; }
    uint16 getKind() const override { return _config.kind; }
    int32 addNeighbor(int32 neighbourId, const comm::config::ServerAddresses& addresses) override;
    int32 connectNeighbor(int32 neighbourId) override;
    int32 disconnect(int32 neighbourId) override;
    int32 removeNeighbor(int32 neighbourId) override;
    int32 getNeighborStatus(int32 neighbourId, int32 flags, int32& status, int32& result) override;
    int32 getNeighborName(int32 neighbourId, QvString& out) override;
    int32 associateService(int32 neighbourId) override;
    int32 dissociateService(int32 neighbourId) override;
    int32 pushRequest(const comm::routing::rpc::ChannelKey& key, const comm::routing::rpc::RpcMessagePtr& request,
                      const ResendParameters& resend) override;
    void cancelRequest(int32 messageId) override;
    int32 pushResponse(const comm::routing::rpc::ChannelKey& key,
                       const comm::routing::rpc::RpcMessagePtr& response) override;
    int32 pullMessages(const comm::routing::rpc::ChannelKey& key, comm::routing::rpc::RpcMessageList& out) override;
    int32 setChannelPriority(int32 channel, int32 value) override;
    void addListener(const std::shared_ptr<Listener>& listener) override;

private:
    struct PendingRequest
    {
        enum Timer : std::size_t { kExpiry = 0, kResend = 1 };

        PendingRequest() : timers(2) {}
        comm::routing::rpc::ChannelKey key;
        comm::routing::rpc::RpcMessagePtr request;
        int32 initialInterval = 0;
        int32 maximumInterval = 0;
        comm::session::schedule::SessionTimer timers;
    };
    enum SessionTimerIndex : std::size_t { kResendTimer = 0, kUnusedTimer = 1, kStatisticsTimer = 2 };

    EPSession(Config config, std::shared_ptr<IEPCoreFactory> factory);

    INeighborMgr* _neighbors() const;
    IRpcNeighbor* _findNeighbor(int32 neighbourId) const;
    int32 _activateConnection(IRpcNeighbor& neighbour);
    int32 _send(const comm::routing::rpc::ChannelKey& key, const comm::routing::rpc::RpcMessagePtr& message);
    void _resendRequests();
    void _logStatistics();

    Config _config;
    std::shared_ptr<IEPCoreFactory> _coreFactory;
    std::shared_ptr<EPSessionCore> _core;
    std::unique_ptr<comm::routing::rpc::UserPeer> _userPeer;
    std::unordered_map<int32, std::unique_ptr<PendingRequest>> _pending;
    int32 _activationChannel = 4;
    int32 _idleTimeout = 0;
    comm::session::schedule::SessionTimer _timers{3};
    std::shared_ptr<DelegateConnectionMonitor> _monitor;
    comm::logging::SessionTag _tag;
};

} // namespace comm::session::rpc
