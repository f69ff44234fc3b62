/*
 * Implements IUserPeer over a reference to a RoutingPeer. The id, suspend, resume, listener and
 * stats calls go straight to the peer, while pushes, pulls and suspension checks go through the
 * peer's queue for the channel key.
 */
#pragma once
// The session's handle on its local routing peer, which the engine owns; the
// peer must outlive the handle.

#include "comm/routing/rpc/IUserPeer.h"
#include "comm/routing/rpc/RoutingPeer.h"

namespace comm::routing::rpc {

class UserPeer final : public IUserPeer
{
public:
    explicit UserPeer(RoutingPeer& peer) : _peer(peer) {}

    int32 getId() const override { return _peer.getId(); }
    int32 pushBatch(const ChannelKey& key, const RpcMessageList& batch) override;
    int32 push(const ChannelKey& key, const RpcMessagePtr& message) override;
    int32 pullAll(const ChannelKey& key, RpcMessageList& out) override;
    bool isSuspended(const ChannelKey& key) const override;
    int32 suspend(const ChannelKey& key) override { return _peer.suspend(key); }
    int32 resume(const ChannelKey& key) override { return _peer.resume(key); }
    void addListener(const std::shared_ptr<Listener>& listener) override { _peer.addListener(listener); }
    int32 getStats(const ChannelKey& key, QueueStats& out) const override { return _peer.getStats(key, out); }

private:
    // A plain reference: the handle neither copies nor owns the peer, and holds no state of its
    // own.
    RoutingPeer& _peer;
};

} // namespace comm::routing::rpc
