#pragma once
// One member's queue in one channel of the routing engine. What the other
// members push into the channel is appended here; the member pulls it, at most
// five messages a pull. Messages age out, wherever they stand in the queue:
// one touched after it was queued (resent or given up) is shed as resubmitted,
// one queued longer than its header's timeout as dropped; the others keep
// their order. When messages arrive for a consumer that found the queue empty,
// the queue's net is told the channel's payload.
//
// A new queue is suspended and "waiting": while suspended its own member can
// push nothing (eBadStatus) and pulls yield nothing (but age the queue), and
// the other members' messages are still appended, the oldest dropped beyond
// kMaxSuspendedEntries (a member may never resume). A closed queue has no
// owner; pushing on it is eBadStatus. Not synchronised: the session's logical
// thread runs it.

#include <deque>
#include <memory>
#include <vector>

#include "comm/notify/NotifyNet.h"
#include "comm/routing/rpc/ChannelKey.h"
#include "comm/routing/rpc/RpcMessage.h"

namespace comm::routing::rpc {

class ChannelMembers;

using RpcMessageList = std::vector<RpcMessagePtr>;

struct QueueStats
{
    int64 routed = 0;
    int64 delivered = 0;
    int64 resubmitted = 0;
    int64 dropped = 0;
    int64 queued = 0;
    // After every change: 0.8 x current length + 0.2 x previous average.
    float average = 0.0F;
};

class ChannelQueue
{
public:
    static constexpr size_t kMaxPullBatch = 5;
    static constexpr size_t kMaxSuspendedEntries = 64;

    using Notifiable = comm::notify::IPayloadNotifiable<long long>;

    ChannelQueue(int32 memberId, const ChannelKey& key, ChannelMembers* owner);
    ChannelQueue(const ChannelQueue&) = delete;
    ChannelQueue& operator=(const ChannelQueue&) = delete;

    const ChannelKey& key() const { return _key; }
    int32 memberId() const { return _memberId; }
    const QueueStats& statistics() const { return _stats; }
    bool isSuspended() const { return _suspended; }
    bool isWaiting() const { return _waiting; }
    int32 tag() const { return _tag; }

    // Appends the batch to every other member's queue: eBadStatus (2019) when
    // this queue is suspended or closed, else the first member's failure.
    int32 push(const RpcMessageList& batch);
    // Moves up to five aged messages to the end of out; nothing while suspended
    // (the queue is aged all the same).
    int32 pull(RpcMessageList& out);
    int32 suspend();
    // eBadStatus when closed; waiting becomes whether the queue is empty, and
    // waiting messages are told at once.
    int32 resume();
    void setTag(int32 tag) { _tag = tag; }
    // Tells the queue's net its payload.
    void notify();
    // The listener is held weakly.
    void addListener(const std::shared_ptr<Notifiable>& listener);
    void setPayload(int64 payload) { _payload = payload; }
    // Clears the tag, suspends, drops the entries and the owner.
    void close();

    // The owner's side of a push: appends the batch (null messages are skipped),
    // ages the queue, drops the oldest beyond the bound while suspended and
    // tells a waiting consumer.
    int32 append(const RpcMessageList& batch);

private:
    struct Entry
    {
        RpcMessagePtr message;
        int64 enqueuedAt;
    };

    void _age(int64 now);
    // Drops (and counts) the oldest entries beyond the suspended bound.
    void _trimSuspended();
    void _updateQueued();

    int32 _memberId;
    ChannelKey _key;
    int64 _payload;
    bool _suspended = true;
    int32 _tag = 0;
    comm::notify::NotifyNet<long long> _net;
    std::shared_ptr<Notifiable> _notifier;
    ChannelMembers* _owner;
    std::deque<Entry> _entries;
    bool _waiting = true;
    QueueStats _stats;
};

} // namespace comm::routing::rpc
