#pragma once
// A channel of the routing engine: its key and its member table. Peers join it
// (each gets its own queue) and leave it.

#include <memory>

#include "comm/routing/rpc/ChannelMembers.h"

namespace comm::routing::rpc {

class IRpcEngine;
class RoutingPeer;

class RoutingChannel
{
public:
    explicit RoutingChannel(const ChannelKey& key);
    RoutingChannel(const RoutingChannel&) = delete;
    RoutingChannel& operator=(const RoutingChannel&) = delete;

    const ChannelKey& key() const { return _key; }
    IRpcEngine* engine() const { return _engine; }
    void setEngine(IRpcEngine* engine) { _engine = engine; }
    // The member's queue; empty when it has none.
    std::shared_ptr<ChannelQueue> findMember(int32 memberId) const;
    const ChannelMembers::MemberMap& members() const { return _members->members(); }

    // Makes the peer's queue (eExists when it has one) and has the peer record
    // it; out is that queue.
    int32 join(RoutingPeer& peer, std::shared_ptr<ChannelQueue>& out);
    // The peer found in the engine; ePreconditionFailed (2021) without an engine.
    int32 joinById(int32 peerId, std::shared_ptr<ChannelQueue>& out);
    // Closes and forgets every member's queue.
    int32 close();
    // Closes the peer's queue and has the peer forget the channel; eNoError when
    // the peer has no queue here.
    int32 leave(RoutingPeer& peer);
    int32 leaveById(int32 peerId);
    // eNotFound (2008) when the member has no queue here.
    int32 suspendMember(int32 memberId);
    int32 resumeMember(int32 memberId);
    // The member's queue is closed and forgotten (the peer's side of leaving).
    int32 dropMember(int32 memberId) { return _members->removeMember(memberId); }

private:
    ChannelKey _key;
    IRpcEngine* _engine = nullptr;
    std::unique_ptr<ChannelMembers> _members;
};

} // namespace comm::routing::rpc
