#pragma once
// The session's handle on its local peer of the routing engine. Every channel
// operation works on the peer's queue of that channel and answers eNotFound
// (2008) when the peer has none.

#include <memory>

#include "comm/notify/NotifyNet.h"
#include "comm/routing/rpc/ChannelQueue.h"

namespace comm::routing::rpc {

class IUserPeer
{
public:
    using Listener = comm::notify::IPayloadNotifiable<long long>;

    // The peer itself is not destroyed.
    virtual ~IUserPeer() = default;

    virtual int32 getId() const = 0;
    virtual int32 pushBatch(const ChannelKey& key, const RpcMessageList& batch) = 0;
    virtual int32 push(const ChannelKey& key, const RpcMessagePtr& message) = 0;
    // Pulls until a pull yields nothing, appending every batch to out; the first
    // failure is answered.
    virtual int32 pullAll(const ChannelKey& key, RpcMessageList& out) = 0;
    // True also when the peer has no queue there.
    virtual bool isSuspended(const ChannelKey& key) const = 0;
    virtual int32 suspend(const ChannelKey& key) = 0;
    virtual int32 resume(const ChannelKey& key) = 0;
    // Held weakly; told the payload of a channel that has messages.
    virtual void addListener(const std::shared_ptr<Listener>& listener) = 0;
    // eNotFound and zeroed statistics without a queue.
    virtual int32 getStats(const ChannelKey& key, QueueStats& out) const = 0;
};

} // namespace comm::routing::rpc
