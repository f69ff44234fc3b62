/*
 * Forwards the session's queue calls to the routing peer, looking up the channel's queue on every
 * call. A missing queue gives eNotFound, or counts as suspended.
 */
#include "comm/routing/rpc/UserPeer.h"

namespace comm::routing::rpc {

int32 UserPeer::pushBatch(const ChannelKey& key, const RpcMessageList& batch)
{
    const auto queue = _peer.findQueue(key);
    return queue ? queue->push(batch) : QvError::eNotFound;
}

int32 UserPeer::push(const ChannelKey& key, const RpcMessagePtr& message)
{
    // A single message is sent as a one-element batch, so it follows the same path and return
    // codes as pushBatch.
    return pushBatch(key, RpcMessageList{message});
}

int32 UserPeer::pullAll(const ChannelKey& key, RpcMessageList& out)
{
    const auto queue = _peer.findQueue(key);
    if (!queue) return QvError::eNotFound;
    // The loop pulls until a pull adds nothing, so out gathers everything the queue hands out.
    // Messages already in out are kept, and a failing pull returns at once with whatever it has
    // gathered so far.
    while (true) {
        const size_t before = out.size();
        const int32 code = queue->pull(out);
        if (code != QvError::eNoError) return code;
        if (out.size() == before) return QvError::eNoError;
    }
}

bool UserPeer::isSuspended(const ChannelKey& key) const
{
    const auto queue = _peer.findQueue(key);
    return !queue || queue->isSuspended();
}

} // namespace comm::routing::rpc
