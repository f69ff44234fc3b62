/*
 * A member's queue of entries stamped with their enqueue time. The table's append feeds it and
 * pull drains up to five at a time, and both age it first. _waiting marks that a pull found
 * nothing, or that a resume found the queue empty. The next append that leaves entries then
 * notifies the net once with the channel payload. Statistics are refreshed after each change.
 */
#include "comm/routing/rpc/ChannelQueue.h"

#include "comm/routing/rpc/ChannelMembers.h"
#include "comm/time/PlatformTime.h"

namespace comm::routing::rpc {

ChannelQueue::ChannelQueue(int32 memberId, const ChannelKey& key, ChannelMembers* owner)
    : _memberId(memberId), _key(key), _payload(key.payload()), _notifier(_net.makeNotifiable()), _owner(owner)
{
}

int32 ChannelQueue::push(const RpcMessageList& batch)
{
    if (_owner == nullptr || _suspended) return QvError::eBadStatus;
    return _owner->append(_memberId, batch);
}

int32 ChannelQueue::append(const RpcMessageList& batch)
{
    // One timestamp serves the whole batch.
    const int64 now = comm::time::nowSeconds();
    for (const RpcMessagePtr& message : batch) {
        if (!message) continue;
        _entries.push_back({message, now});
        ++_stats.routed;
    }
    _age(now);
    if (_suspended) _trimSuspended();
    _updateQueued();
    // Notifies only on leaving the waiting state, so a burst of appends tells the net once.
    if (_waiting && !_entries.empty()) {
        _waiting = false;
        notify();
    }
    return QvError::eNoError;
}

int32 ChannelQueue::pull(RpcMessageList& out)
{
    const size_t before = _entries.size();
    _age(comm::time::nowSeconds());
    if (_suspended) {
        // Only aging can shrink a suspended queue, so statistics are refreshed only when it did.
        if (_entries.size() != before) _updateQueued();
        return QvError::eNoError;
    }
    size_t moved = 0;
    while (moved < kMaxPullBatch && !_entries.empty()) {
        out.push_back(std::move(_entries.front().message));
        _entries.pop_front();
        ++moved;
    }
    _stats.delivered += static_cast<int64>(moved);
    _updateQueued();
    // A pull on an empty queue sets waiting; the next append with a message notifies and clears
    // it.
    _waiting = moved == 0;
    return QvError::eNoError;
}

int32 ChannelQueue::suspend()
{
    _suspended = true;
    return QvError::eNoError;
}

int32 ChannelQueue::resume()
{
    if (_owner == nullptr) return QvError::eBadStatus;
    _suspended = false;
    _waiting = _entries.empty();
    if (!_entries.empty()) notify();
    return QvError::eNoError;
}

void ChannelQueue::notify()
{
    _notifier->notify(_payload);
}

void ChannelQueue::addListener(const std::shared_ptr<Notifiable>& listener)
{
    _net.addListener(listener);
}

void ChannelQueue::close()
{
    _tag = 0;
    _suspended = true;
    _entries.clear();
    _updateQueued();
    _owner = nullptr;
}

void ChannelQueue::_age(int64 now)
{
    // Every entry is looked at: one with a far timeout must not keep the
    // expired ones behind it.
    std::erase_if(_entries, [&](const Entry& entry) {
        // A timestamp later than the enqueue time means the message was touched after it was
        // queued.
        if (entry.message->getTimestamp() > entry.enqueuedAt) {
            ++_stats.resubmitted;
            return true;
        }
        // If enqueued at 100 with a timeout of 30, the entry is kept at now 130 and dropped at
        // 131.
        if (entry.enqueuedAt + entry.message->header().getTimeout() < now) {
            ++_stats.dropped;
            return true;
        }
        return false;
    });
}

void ChannelQueue::_trimSuspended()
{
    // The oldest are dropped first; 70 entries lose 6.
    while (_entries.size() > kMaxSuspendedEntries) {
        _entries.pop_front();
        ++_stats.dropped;
    }
}

void ChannelQueue::_updateQueued()
{
    _stats.queued = static_cast<int64>(_entries.size());
    // Starting from average 0, length 10 gives 8.0, then length 0 gives 1.6.
    _stats.average = 0.8F * static_cast<float>(_stats.queued) + 0.2F * _stats.average;
}

} // namespace comm::routing::rpc
