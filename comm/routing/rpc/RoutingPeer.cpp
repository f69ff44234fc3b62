/*
 * Keeps the peer's own queue for each joined channel in _queues and, beside it, one notifiable per
 * channel in _notifiables, made from _net, so a queue's notifications reach the peer's listeners.
 * join either records the queue the channel already holds for this peer or asks the channel to
 * make one, and the channel then calls back into join to record it. Every way of leaving goes
 * through _forget, which detaches the notifiable, suspends the queue and removes it from the maps.
 * After that, the channel drops its member, or the queue is closed here when the channel is gone.
 * The by-key variants need an engine set through setEngine.
 */
#include "comm/routing/rpc/RoutingPeer.h"

#include <vector>

#include "comm/routing/rpc/IRpcEngine.h"
#include "comm/routing/rpc/RoutingChannel.h"

namespace comm::routing::rpc {

// Buckets are reserved up front; with a maximum load factor of 1.0 the map rehashes only once it
// holds more entries than buckets.
RoutingPeer::RoutingPeer(int32 id, int32 kind) : _id(id), _kind(kind), _queues(kInitialBuckets)
{
    _queues.max_load_factor(1.0F);
}

RoutingPeer::~RoutingPeer()
{
    _net.clear();
}

std::shared_ptr<ChannelQueue> RoutingPeer::findQueue(const ChannelKey& key) const
{
    auto found = _queues.find(key);
    return found != _queues.end() ? found->second : nullptr;
}

int32 RoutingPeer::join(RoutingChannel& channel, std::shared_ptr<ChannelQueue>& out)
{
    out.reset();
    // A second join of the same channel fails with out left empty by the reset above.
    if (_queues.contains(channel.key())) return QvError::eExists;
    std::shared_ptr<ChannelQueue> queue = channel.findMember(_id);
    // The channel makes this peer's member queue and has the peer record it, so this call
    // re-enters join and takes the branch below.
    if (!queue) return channel.join(*this, out);
    _queues.emplace(channel.key(), queue);
    // The notifiable is attached to the queue and kept by key so that _forget can remove the same
    // one from the net later.
    std::shared_ptr<Listener> notifiable = _net.makeNotifiable();
    queue->addListener(notifiable);
    _notifiables[channel.key()] = std::move(notifiable);
    out = std::move(queue);
    return QvError::eNoError;
}

int32 RoutingPeer::joinByKey(const ChannelKey& key, std::shared_ptr<ChannelQueue>& out)
{
    if (_engine == nullptr) return QvError::ePreconditionFailed;
    RoutingChannel* channel = nullptr;
    const int32 code = _engine->findChannel(key, channel);
    if (code != QvError::eNoError) return code;
    return join(*channel, out);
}

int32 RoutingPeer::leaveAll()
{
    // Each pass takes the first key afresh because both branches erase that key through leave or
    // _forget, which ends the loop; the results of leaving are not collected.
    while (!_queues.empty()) {
        const ChannelKey key = _queues.begin()->first;
        RoutingChannel* channel = nullptr;
        if (_engine != nullptr && _engine->findChannel(key, channel) == QvError::eNoError) {
            leave(*channel);
        } else if (const auto queue = _forget(key)) {
            // The channel is gone already: nobody else will close the queue.
            queue->close();
        }
    }
    return QvError::eNoError;
}

int32 RoutingPeer::leave(RoutingChannel& channel)
{
    // The peer forgets the channel before the channel drops it, so the peer no longer holds it
    // even when dropMember fails.
    if (!_forget(channel.key())) return QvError::eNoError;
    return channel.dropMember(_id);
}

int32 RoutingPeer::leaveByKey(const ChannelKey& key)
{
    if (_engine == nullptr) return QvError::ePreconditionFailed;
    RoutingChannel* channel = nullptr;
    const int32 code = _engine->findChannel(key, channel);
    if (code != QvError::eNoError) return code;
    return leave(*channel);
}

int32 RoutingPeer::suspend(const ChannelKey& key)
{
    const auto queue = findQueue(key);
    return queue ? queue->suspend() : QvError::eNotFound;
}

int32 RoutingPeer::resume(const ChannelKey& key)
{
    const auto queue = findQueue(key);
    return queue ? queue->resume() : QvError::eNotFound;
}

void RoutingPeer::notify(const ChannelKey& key)
{
    auto found = _notifiables.find(key);
    // Only channels joined through join have a notifiable; a key without one is ignored.
    if (found != _notifiables.end()) found->second->notify(key.payload());
}

void RoutingPeer::addListener(const std::shared_ptr<Listener>& listener)
{
    _net.addListener(listener);
}

int32 RoutingPeer::getStats(const ChannelKey& key, QueueStats& out) const
{
    const auto queue = findQueue(key);
    if (!queue) {
        out = QueueStats();
        return QvError::eNotFound;
    }
    out = queue->statistics();
    return QvError::eNoError;
}

std::shared_ptr<ChannelQueue> RoutingPeer::_forget(const ChannelKey& key)
{
    auto found = _queues.find(key);
    if (found == _queues.end()) return nullptr;
    // The queue is moved out before its entry is erased, then suspended and returned, so the
    // caller decides whether it is closed.
    std::shared_ptr<ChannelQueue> queue = std::move(found->second);
    _queues.erase(found);
    auto notifiable = _notifiables.find(key);
    if (notifiable != _notifiables.end()) {
        _net.removeNotifiable(notifiable->second);
        _notifiables.erase(notifiable);
    }
    queue->suspend();
    return queue;
}

} // namespace comm::routing::rpc
