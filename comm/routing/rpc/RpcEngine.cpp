/*
 * Owns channels keyed by their ChannelKey and peers keyed by id through unique_ptr. Each added
 * item gets a back-pointer to this engine. The find calls hand out raw pointers that remain valid
 * until the item is removed. Removing a channel closes all its member queues. Removing a peer
 * makes it leave every channel it holds.
 */
#include "comm/routing/rpc/RpcEngine.h"

namespace comm::routing::rpc {

RpcEngine::RpcEngine() : _channels(kInitialBuckets), _peers(kInitialBuckets)
{
    _channels.max_load_factor(1.0F);
    _peers.max_load_factor(1.0F);
}

// Channels go first, so each peer's leaveAll then finds no channel and closes its remaining queues
// itself.
RpcEngine::~RpcEngine()
{
    while (!_channels.empty()) removeChannel(_channels.begin()->first);
    while (!_peers.empty()) removePeer(_peers.begin()->first);
}

int32 RpcEngine::findChannel(const ChannelKey& key, RoutingChannel*& out) const
{
    auto found = _channels.find(key);
    if (found == _channels.end()) return QvError::eNotFound;
    out = found->second.get();
    return QvError::eNoError;
}

int32 RpcEngine::addChannel(std::unique_ptr<RoutingChannel> channel)
{
    if (!channel) return QvError::eNullPointer;
    // A rejected channel is destroyed when the unique_ptr parameter goes out of scope on return.
    if (_channels.contains(channel->key())) return QvError::eExists;
    channel->setEngine(this);
    const ChannelKey key = channel->key();
    _channels.emplace(key, std::move(channel));
    return QvError::eNoError;
}

int32 RpcEngine::removeChannel(const ChannelKey& key)
{
    auto found = _channels.find(key);
    // Removing an absent key is not an error.
    if (found == _channels.end()) return QvError::eNoError;
    // The channel is taken out of the map before it is closed, so it can no longer be found during
    // close. It is destroyed when this function returns.
    std::unique_ptr<RoutingChannel> channel = std::move(found->second);
    _channels.erase(found);
    return channel->close();
}

int32 RpcEngine::findPeer(int32 id, RoutingPeer*& out) const
{
    auto found = _peers.find(id);
    if (found == _peers.end()) return QvError::eNotFound;
    out = found->second.get();
    return QvError::eNoError;
}

int32 RpcEngine::addPeer(std::unique_ptr<RoutingPeer> peer)
{
    if (!peer) return QvError::eNullPointer;
    if (_peers.contains(peer->getId())) return QvError::eExists;
    peer->setEngine(this);
    const int32 id = peer->getId();
    _peers.emplace(id, std::move(peer));
    return QvError::eNoError;
}

int32 RpcEngine::removePeer(int32 id)
{
    auto found = _peers.find(id);
    if (found == _peers.end()) return QvError::eNoError;
    // The peer leaves its channels while still registered, and is destroyed by the erase; the
    // leaveAll result is returned.
    const int32 code = found->second->leaveAll();
    _peers.erase(found);
    return code;
}

} // namespace comm::routing::rpc
