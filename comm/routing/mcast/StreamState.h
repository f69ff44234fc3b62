#pragma once
// One multicast stream at one anchor on the sending side: keeps the current
// epoch and the packets it does not hold yet, and tells every member of each
// accepted epoch and stored packet.
//
// Rules chosen here where the stream's lifecycle is open: "covered" is read as
// "listed": a packet whose number a new epoch's sets hold is covered by that
// epoch (the epoch stands for it) and leaves the window. A packet that no epoch
// lists is not covered by any; it stays while the sender may still list it,
// and leaves once kUncoveredEpochLimit newer epochs came without listing it.
// The window holds at most kWindowPacketLimit packets; past it the earliest
// arrived leave. Both count in deletedPackets. An epoch that replaces one
// while an active member still holds an older epoch than the replaced one
// counts as missed (that member never saw it).

#include <deque>
#include <map>
#include <memory>

#include "comm/routing/mcast/Epoch.h"
#include "comm/routing/mcast/PacketWindow.h"
#include "comm/routing/mcast/StreamStats.h"

namespace comm::routing::mcast {

class IStreamMember
{
public:
    virtual ~IStreamMember() = default;
    virtual bool active() const = 0;
    // Milliseconds of the platform clock.
    virtual uint64 lastActivity() const = 0;
    // The id of the newest epoch the member holds (0: none).
    virtual uint32 epochId() const = 0;
    virtual int32 push(const McastMessagePtr& message) = 0;
    virtual void countDeadlock() = 0;
    virtual void close() = 0;
};

class IStreamOwner
{
public:
    virtual ~IStreamOwner() = default;
    // Null when the member cannot be made.
    virtual std::shared_ptr<IStreamMember> makeMember(int32 id) = 0;
    // True when the owner takes the message itself; the stream then does nothing more.
    virtual bool consume(const McastMessagePtr& message) = 0;
};

class StreamState
{
public:
    static constexpr size_t kUncoveredEpochLimit = 64;
    static constexpr size_t kWindowPacketLimit = 4096;

    StreamState(uint32 stream, std::weak_ptr<IStreamOwner> owner);

    void setActive(bool active) { _active = active; }

    // Epochs and packets only (eBadParameter otherwise); eVerifyFailed for
    // another stream.
    int32 push(const McastMessagePtr& message);
    // eExists when the id is taken, eNoMemory when the owner makes no member.
    int32 addMember(int32 id);
    // The member is closed; eNotFound for an unknown id.
    int32 removeMember(int32 id);
    McastMessagePtr findPacket(int32 sequence) const { return _packets.find(sequence); }
    size_t windowSize() const { return _packets.size(); }
    // Pushes the current epoch to every active member that has been idle for
    // the interval and still holds an older epoch; answers the first failure.
    int32 checkMembers(uint64 intervalMilliseconds);

    const EpochPtr& current() const { return _current; }
    const StreamStats& stats() const { return *_stats; }
    const std::shared_ptr<StreamStats>& statsRecord() const { return _stats; }

private:
    int32 _pushEpoch(const EpochPtr& epoch);
    void _pushPacket(const McastMessagePtr& packet);
    void _tellMembers(const McastMessagePtr& message);

    uint32 _stream;
    std::weak_ptr<IStreamOwner> _owner;
    bool _active = false;
    EpochPtr _current;
    PacketWindow _packets;
    // The window's arrival count when each of the last accepted epochs came,
    // oldest first: the packets that arrived before the first have seen
    // kUncoveredEpochLimit epochs.
    std::deque<uint64> _arrivalsAtEpochs;
    std::map<int32, std::shared_ptr<IStreamMember>> _members;
    std::shared_ptr<StreamStats> _stats = std::make_shared<StreamStats>();
};

} // namespace comm::routing::mcast
