#pragma once
// Builds and tears down one neighbour's connection. At init it takes the next
// peer id, adds its routing peer to the session's engine and makes the
// neighbour's channels {id, 2} to {id, 5} (queues of 3, 4 and 5 resumed).
// connect assembles an io stack for the gateway's addresses through the
// thread's io service, puts the join handler on it and opens the RPC
// transport stack above; after a successful join completeConnect gives each
// channel its adaptor in the transport. The routing peer's id is the
// connection id. Used on the session's thread.

#include <memory>

#include "comm/logging/SessionTag.h"
#include "comm/session/handler/EPClientJoinHandler.h"
#include "comm/session/rpc/IPeerController.h"

namespace comm::routing::rpc {
class RoutingPeer;
}

namespace comm::session::rpc {

class RpcPeerController final : public IPeerController
{
public:
    static constexpr int32 kFirstChannel = 2;
    static constexpr int32 kLastChannel = 5;
    static constexpr int32 kComponentPriority = 5;

    // The core is borrowed; it outlives its neighbours.
    RpcPeerController(IEPSessionCore* core, int32 neighborId);
    // Disconnects and removes the neighbour's channels (every member leaving
    // them) and the routing peer from the engine.
    ~RpcPeerController() override;
    RpcPeerController(const RpcPeerController&) = delete;
    RpcPeerController& operator=(const RpcPeerController&) = delete;

    // ePreconditionFailed (2021) without a core, engine or engine factory;
    // the engine's failures.
    int32 init();

    IEPSessionCore* getCore() const override { return _core; }
    int32 getConnectionId() const override { return _peerId; }
    bool isConnected() const override { return _transport && _joined; }
    bool isConnecting() const override { return _transport && !_joined; }
    bool canConnect() const override { return !_transport; }
    int32 connect(const ConnectProperties& properties) override;
    int32 completeConnect() override;
    void disconnect() override;
    // eVerifyFailed (2022) for unusable addresses; ePreconditionFailed (2021)
    // for method 0 or without a session; the failures of the io service, the
    // handler and the transport stack.
    int32 buildTransport(const ConnectProperties& properties, std::shared_ptr<comm::io::stack::IoStack>& joinDevice,
                         std::shared_ptr<comm::transport::rpc::RpcTransportStack>& transport) override;

    const std::shared_ptr<comm::transport::rpc::RpcTransportStack>& transport() const { return _transport; }

private:
    int32 _wireChannel(int32 channel);
    void _closeJoin();
    comm::routing::rpc::RoutingPeer* _routingPeer() const;

    IEPSessionCore* _core;
    int32 _neighborId;
    int32 _peerId = 0;
    std::shared_ptr<comm::transport::rpc::RpcTransportStack> _transport;
    std::shared_ptr<comm::io::stack::IoStack> _joinDevice;
    bool _joined = false;
    logging::SessionTag _tag;
};

} // namespace comm::session::rpc
