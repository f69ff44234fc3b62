#pragma once
// The routing engine: a small publish-and-subscribe router of RPC messages
// between the peers of one session. Not synchronised: every call runs on the
// session's logical thread. Destroying it removes every channel, then every
// peer.

#include "comm/routing/rpc/IRpcEngine.h"
#include "comm/routing/rpc/RoutingChannel.h"
#include "comm/routing/rpc/RoutingPeer.h"

namespace comm::routing::rpc {

class RpcEngine final : public IRpcEngine
{
public:
    RpcEngine();
    ~RpcEngine() override;
    RpcEngine(const RpcEngine&) = delete;
    RpcEngine& operator=(const RpcEngine&) = delete;

    const ChannelMap& channels() const override { return _channels; }
    const PeerMap& peers() const override { return _peers; }
    int32 findChannel(const ChannelKey& key, RoutingChannel*& out) const override;
    int32 addChannel(std::unique_ptr<RoutingChannel> channel) override;
    int32 removeChannel(const ChannelKey& key) override;
    int32 findPeer(int32 id, RoutingPeer*& out) const override;
    int32 addPeer(std::unique_ptr<RoutingPeer> peer) override;
    int32 removePeer(int32 id) override;

private:
    ChannelMap _channels;
    PeerMap _peers;
};

} // namespace comm::routing::rpc
