#pragma once
// An endpoint's channel to the bandwidth allocator, one per shaping layer (its
// owner, held weakly). The agent talks to the allocator only through queue
// messages to queue 6: it registers the owner's allocations, forwards the
// owner's demands and reports, renews the allocations every minute and
// releases them when stopped. The allocator answers on the queue of the thread
// that started the agent, and the agent hands the answers to its owner. It
// holds no bandwidth policy of its own.
//
// As the layer's IShapingPolicy, open binds the agent to the layer and starts
// it; an agent serves one layer, and the layer's end (close) stops it. A
// renewal that finds the layer gone stops the agent as well, and an
// allocation granted after the layer went is released at once. The agent and
// its messages are handled on the thread that started it.

#include <memory>

#include "comm/io/bandwidth/AllocatorMessage.h"
#include "comm/io/stack/IShapingPolicy.h"
#include "comm/queues/MessageDelegate.h"
#include "comm/schedule/task/ITimedTask.h"

namespace comm::io::bandwidth {

class EPAllocatorAgent final : public stack::IShapingPolicy,
                               public stack::IShapingChannel,
                               public std::enable_shared_from_this<EPAllocatorAgent>
{
public:
    static constexpr int32 kAllocatorQueue = 6;
    static constexpr int64 kRenewalMilliseconds = 60000;
    // The cookies of a registration: which allocation its answer fills.
    static constexpr uint64 kCookieA = 1;
    static constexpr uint64 kCookieB = 2;

    explicit EPAllocatorAgent(std::weak_ptr<stack::IShapingAllocatee> owner = {}) : _owner(std::move(owner)) {}
    // Stops the inbox, then releases the allocations (stop).
    ~EPAllocatorAgent() override;
    EPAllocatorAgent(const EPAllocatorAgent&) = delete;
    EPAllocatorAgent& operator=(const EPAllocatorAgent&) = delete;

    // Binds the agent to the layer, hands it out as the channel and starts it:
    // start's answer.
    int32 open(std::weak_ptr<stack::IShapingAllocatee> layer,
               std::shared_ptr<stack::IShapingChannel>& channel) override;

    // 2022 when the owner is gone; the inbox's failure; then one registration
    // message per entry of the owner's identity (the first failed post is
    // answered and nothing is renewed); then the renewal at once and every
    // minute: 2000 or the scheduling failure.
    int32 start();
    // Ends the renewals and releases A then B (each once): the first failure.
    int32 stop();
    // Without allocation A the demand goes straight to the owner's budget;
    // otherwise a demand message for A. 2000 unless the post fails.
    int32 forwardDemand(const stack::ShapingDirection& record);
    // The same for allocation B and the owner's value 2 for the peer.
    int32 forwardPeerDemand(const stack::ShapingDirection& record);
    // A report message (kinds other than 0, 1 and 2 go as 0).
    int32 report(int32 kind, uint64 first, uint64 second, uint64 third);
    // Renewal messages for the allocations that have an id; once the owner is
    // gone, stop instead.
    void renew();
    // The allocator's answers (category 7 only). Once the owner is gone a
    // registration answer is released at once and the others are ignored.
    void handleMessage(const std::shared_ptr<queues::IQueueMessage>& message);

    int32 allocationA() const { return _allocationA; }
    int32 allocationB() const { return _allocationB; }

    // The layer's channel: the rule names the demand records; status, queued
    // bytes and statistics go out as reports of kind 0, 1 and 2.
    void setRule(const stack::ShapingDirection& rule) override { _rule = rule; }
    void reportStatus(const stack::ShapingStatus& status) override;
    void reportQueued(uint64 queuedBytes) override { report(1, queuedBytes, 0, 0); }
    int32 changeDemand(const stack::ShapingDirection& rule, uint64 demand, int64& dueMilliseconds) override;
    int32 applyDemand(const stack::ShapingDirection& rule, uint64 demand) override;
    void reportPeerDemand(const stack::ShapingDirection& rule, uint64 demand) override;
    bool mayStopTick() override { return true; }
    void reportStats(uint64 bytesRead, uint64 bytesWritten, uint64 connects) override
    {
        report(2, bytesRead, bytesWritten, connects);
    }
    // The layer went: stop, unless the agent serves a newer layer by now
    // (a layer closes as it is destroyed, when the agent's hold on it has
    // already expired).
    void close() override
    {
        if (_owner.expired()) stop();
    }

private:
    using OwnerSlot = void (stack::IShapingAllocatee::*)(uint16);

    // Without the allocation the demand goes to the owner's slot as it is.
    int32 _forward(const stack::ShapingDirection& record, int32 allocation, OwnerSlot ungranted);
    int32 _post(std::shared_ptr<AllocatorMessage> message);
    int32 _release(int32& allocation);
    int32 _startRenewal();

    std::weak_ptr<stack::IShapingAllocatee> _owner;
    int32 _allocationA = 0;
    int32 _allocationB = 0;
    std::shared_ptr<comm::schedule::task::ITimedTask> _renewal;
    std::shared_ptr<queues::MessageDelegate> _inbox;
    stack::ShapingDirection _rule;
};

} // namespace comm::io::bandwidth
