/*
 * A channel that owns its member table and links peers in both directions. join and leave update
 * the table, then call the peer's matching method. The ById forms find the peer through _engine
 * and need it set. suspendMember and resumeMember act on a member's queue found in the table.
 */
#include "comm/routing/rpc/RoutingChannel.h"

#include "comm/routing/rpc/IRpcEngine.h"
#include "comm/routing/rpc/RoutingPeer.h"

namespace comm::routing::rpc {

RoutingChannel::RoutingChannel(const ChannelKey& key) : _key(key), _members(std::make_unique<ChannelMembers>(key)) {}

std::shared_ptr<ChannelQueue> RoutingChannel::findMember(int32 memberId) const
{
    const auto& members = _members->members();
    auto found = members.find(memberId);
    return found != members.end() ? found->second : nullptr;
}

int32 RoutingChannel::join(RoutingPeer& peer, std::shared_ptr<ChannelQueue>& out)
{
    std::shared_ptr<ChannelQueue> queue;
    const int32 code = _members->addMember(peer.getId(), queue);
    if (code != QvError::eNoError) return code;
    // If the peer has no queue for this key, the result and out come from the peer's own join.
    // Otherwise the new queue is handed out directly.
    if (!peer.findQueue(_key)) return peer.join(*this, out);
    out = std::move(queue);
    return QvError::eNoError;
}

int32 RoutingChannel::joinById(int32 peerId, std::shared_ptr<ChannelQueue>& out)
{
    // Without an engine, no peer can be looked up.
    if (_engine == nullptr) return QvError::ePreconditionFailed;
    RoutingPeer* peer = nullptr;
    const int32 code = _engine->findPeer(peerId, peer);
    if (code != QvError::eNoError) return code;
    return join(*peer, out);
}

int32 RoutingChannel::close()
{
    _members->removeAll();
    return QvError::eNoError;
}

int32 RoutingChannel::leave(RoutingPeer& peer)
{
    // For a non-member, answers success without calling the peer.
    if (!findMember(peer.getId())) return QvError::eNoError;
    _members->removeMember(peer.getId());
    return peer.leave(*this);
}

int32 RoutingChannel::leaveById(int32 peerId)
{
    if (_engine == nullptr) return QvError::ePreconditionFailed;
    RoutingPeer* peer = nullptr;
    const int32 code = _engine->findPeer(peerId, peer);
    if (code != QvError::eNoError) return code;
    return leave(*peer);
}

int32 RoutingChannel::suspendMember(int32 memberId)
{
    const auto queue = findMember(memberId);
    // An unknown member id answers eNotFound.
    return queue ? queue->suspend() : QvError::eNotFound;
}

int32 RoutingChannel::resumeMember(int32 memberId)
{
    const auto queue = findMember(memberId);
    return queue ? queue->resume() : QvError::eNotFound;
}

} // namespace comm::routing::rpc
