#pragma once
// The receiving side of one multicast stream: keeps the latest epoch, applies
// the deltas that refer to it, holds the packets that arrive, and hands its
// owner epochs (or deltas) and packets in order.
//
// Id bookkeeping (the simplest rule that keeps the counters): the state keeps
// the numbers of the packets it received; an accepted or committed epoch trims
// them to the epoch's ids, and an id of the newest epoch's set A that is not
// among them is missing. Delivery waits while ids are missing, but not for
// ever: ids that stay missing while kMissingEpochLimit newer epochs arrive are
// given up (counted in "deadlocks") and delivery goes on without them. The
// packets held meanwhile are at most kHeldPacketLimit; past it the earliest
// arrived go first, counted in "droppedPackets".

#include <memory>
#include <vector>

#include "comm/routing/mcast/DeliveryStats.h"
#include "comm/routing/mcast/Epoch.h"
#include "comm/routing/mcast/PacketWindow.h"

namespace comm::routing::mcast {

class IDeliveryOwner
{
public:
    virtual ~IDeliveryOwner() = default;
    // Sees every pushed message that is not a delta, before it is dispatched.
    virtual void inspect(const McastMessage& message) = 0;
    // The newest epoch the owner has made of what it received (null: none).
    virtual EpochPtr ownerEpoch() const = 0;
    // Packets are delivered descending when true.
    virtual bool reverseOrder() const = 0;
};

enum class DeliveryMode : int32
{
    kEpochs = 0,        // full epochs only
    kSmallerDelta = 1,  // a delta when it is smaller than the epoch
    kDeltas = 2,        // a delta whenever one can be made
};

class DeliveryState
{
public:
    static constexpr uint64 kMissingEpochLimit = 16;
    static constexpr size_t kHeldPacketLimit = 4096;

    DeliveryState(uint32 stream, DeliveryMode mode, std::weak_ptr<IDeliveryOwner> owner);

    void setActive(bool active) { _active = active; }
    bool active() const { return _active; }

    int32 push(const McastMessagePtr& message);
    // Appends what the owner may take now: the prepared epoch or delta, then
    // packets (all of them with allPackets, else one).
    int32 pull(std::vector<McastMessagePtr>& out, bool allPackets);

    const EpochPtr& current() const { return _current; }
    size_t heldPackets() const { return _packets.size(); }
    const DeliveryStats& stats() const { return *_stats; }
    const std::shared_ptr<DeliveryStats>& statsRecord() const { return _stats; }

private:
    int32 _pushEpoch(const EpochPtr& epoch);
    int32 _pushDelta(const EpochDelta& delta);
    void _pushPacket(const McastMessagePtr& packet);
    void _prepare(const EpochPtr& epoch);
    bool _idsMissing() const;
    // After each accepted or committed epoch: gives up the ids that stayed
    // missing over the bound.
    void _giveUpStaleIds();
    void _deliverPackets(std::vector<McastMessagePtr>& out, bool allPackets);

    uint32 _stream;
    DeliveryMode _mode;
    std::weak_ptr<IDeliveryOwner> _owner;
    bool _active = false;
    EpochPtr _current;
    EpochPtr _lastDelivered;
    // The newest epoch accepted or committed: its set A must be complete.
    EpochPtr _expected;
    McastMessagePtr _prepared;
    bool _held = false;
    IdSet _received;
    // The ids missing all along since the epoch numbered _missingSince (in the
    // count _epochsSeen of accepted and committed epochs).
    IdSet _stillMissing;
    uint64 _missingSince = 0;
    uint64 _epochsSeen = 0;
    PacketWindow _packets;
    std::shared_ptr<DeliveryStats> _stats = std::make_shared<DeliveryStats>();
};

} // namespace comm::routing::mcast
