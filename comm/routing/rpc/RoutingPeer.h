#pragma once
// A participant of the routing engine: the session's local user peer, or the
// routing peer of a neighbour through which the transport takes messages out
// and puts them in. It holds its own queue in every channel it joined and a
// net through which those queues tell its listeners that a channel has
// messages (the payload is the channel key's payload).

#include <memory>
#include <unordered_map>

#include "comm/notify/NotifyNet.h"
#include "comm/routing/rpc/ChannelQueue.h"

namespace comm::routing::rpc {

class IRpcEngine;
class RoutingChannel;

class RoutingPeer
{
public:
    static constexpr int32 kUserPeerKind = 3;

    using QueueMap = std::unordered_map<ChannelKey, std::shared_ptr<ChannelQueue>, ChannelKeyHash>;
    using Listener = comm::notify::IPayloadNotifiable<long long>;

    explicit RoutingPeer(int32 id, int32 kind = kUserPeerKind);
    ~RoutingPeer();
    RoutingPeer(const RoutingPeer&) = delete;
    RoutingPeer& operator=(const RoutingPeer&) = delete;

    int32 getId() const { return _id; }
    int32 kind() const { return _kind; }
    IRpcEngine* engine() const { return _engine; }
    void setEngine(IRpcEngine* engine) { _engine = engine; }
    // Its own queue in the channel; empty when none.
    std::shared_ptr<ChannelQueue> findQueue(const ChannelKey& key) const;
    const QueueMap& queues() const { return _queues; }

    // Records its queue in the channel, having the channel make it first when
    // needed; eExists (2009) when it already holds the channel.
    int32 join(RoutingChannel& channel, std::shared_ptr<ChannelQueue>& out);
    // The channel found in the engine; ePreconditionFailed (2021) without one.
    int32 joinByKey(const ChannelKey& key, std::shared_ptr<ChannelQueue>& out);
    // Leaves every channel it holds; its queues are closed.
    int32 leaveAll();
    // Forgets the channel and has it drop (close) its queue; eNoError also when
    // it holds no queue there.
    int32 leave(RoutingChannel& channel);
    int32 leaveByKey(const ChannelKey& key);
    // eNotFound (2008) without a queue in the channel.
    int32 suspend(const ChannelKey& key);
    int32 resume(const ChannelKey& key);
    // Tells its listeners the channel's payload.
    void notify(const ChannelKey& key);
    // Held weakly.
    void addListener(const std::shared_ptr<Listener>& listener);
    // eNotFound and zeroed statistics without a queue in the channel.
    int32 getStats(const ChannelKey& key, QueueStats& out) const;

private:
    // Drops the channel's notifiable, suspends and forgets its queue; null when
    // it held none.
    std::shared_ptr<ChannelQueue> _forget(const ChannelKey& key);

    int32 _id;
    int32 _kind;
    IRpcEngine* _engine = nullptr;
    QueueMap _queues;
    comm::notify::NotifyNet<long long> _net;
    std::unordered_map<ChannelKey, std::shared_ptr<Listener>, ChannelKeyHash> _notifiables;
};

} // namespace comm::routing::rpc
