#pragma once
// The bandwidth allocator a shaping layer works with, and the two sides of the
// channel between them. The allocator grants budgets and values through the
// layer's IShapingAllocatee; the layer reports its rule, status, queued bytes
// and statistics through the channel the allocator opened for it.
#include <memory>
#include <vector>

#include "comm/io/stack/ShapingDirection.h"
#include "comm/io/stack/ShapingUnframer.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::io::stack {

// What one shaping layer tells its allocator once per tick.
struct ShapingStatus
{
    int64 bytesUsed = 0;
    int64 bytesLeft = 0;
    uint64 queuedBytes = 0;
    bool canSend = false;
};

// One allocation the layer asks its allocator for: kind 0 for its own
// outbound stream, kind 1 for the stream its peer sends.
struct ShapingRegistration
{
    int32 kind = 0;
    QvString name;
};

// The layer as the allocator sees it: its registrations, the value slots of
// the listener (report demand, grant a budget, store in the shaper), the
// values for the peer and the index that names the layer in its log tag.
class IShapingAllocatee : public IShapingValueListener
{
public:
    virtual std::vector<ShapingRegistration> identity() const = 0;
    virtual void setPeerValue1(uint16 value) = 0;
    virtual void setPeerValue2(uint16 value) = 0;
    virtual void setPeerValue3(uint16 value) = 0;
    virtual void setIndex(uint32 index) = 0;
};

class IShapingChannel
{
public:
    virtual ~IShapingChannel() = default;
    virtual void setRule(const ShapingDirection& rule) = 0;
    virtual void reportStatus(const ShapingStatus& status) = 0;
    virtual void reportQueued(uint64 queuedBytes) = 0;
    // Changes the demand of the outbound stream under the rule. A change the
    // allocator takes later sets dueMilliseconds (platform clock), and the layer
    // applies it then through applyDemand.
    virtual int32 changeDemand(const ShapingDirection& rule, uint64 demand, int64& dueMilliseconds) = 0;
    virtual int32 applyDemand(const ShapingDirection& rule, uint64 demand) = 0;
    // The demand the peer reported for the stream it sends (its value 1).
    virtual void reportPeerDemand(const ShapingDirection& rule, uint64 demand) = 0;
    // Whether the layer may stop its tick while it has nothing to send.
    virtual bool mayStopTick() = 0;
    // The growth of the layer's counters since the last report.
    virtual void reportStats(uint64 bytesRead, uint64 bytesWritten, uint64 connects) = 0;
    // The layer's stream has ended: the allocator releases what it granted for
    // the layer and ends its renewals. The layer calls it once, as it goes.
    virtual void close() = 0;
};

class IShapingPolicy
{
public:
    virtual ~IShapingPolicy() = default;
    // Opens the channel for one layer; the allocator keeps the layer only
    // weakly, as the layer goes with its connection.
    virtual int32 open(std::weak_ptr<IShapingAllocatee> layer, std::shared_ptr<IShapingChannel>& channel) = 0;
};

} // namespace comm::io::stack
