#pragma once
// The sending side of one channel and anchor: forwards each multicast message
// on the stream it belongs to, after checking that the stream may be carried
// from this anchor. Streams are made through the channel on first use and live
// until close.

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "comm/routing/mcast/McastMessage.h"
#include "comm/routing/mcast/SourceFilter.h"

namespace comm::routing::mcast {

class ICarriedStream
{
public:
    virtual ~ICarriedStream() = default;
    virtual int32 push(const McastMessagePtr& message) = 0;
    // Appends what the stream has for the carry state's owner.
    virtual void pull(std::vector<McastMessagePtr>& out) = 0;
    virtual void close() = 0;
};

class ICarryChannel
{
public:
    virtual ~ICarryChannel() = default;
    virtual bool admit(uint32 stream) = 0;
    // Null when the stream cannot be made.
    virtual std::shared_ptr<ICarriedStream> createStream(uint32 stream) = 0;
};

struct CarryAnchor
{
    int32 id = 0;
    // The anchors a stream may be accepted from.
    std::vector<int32> anchors;
    // When set, only these (own id, stream) pairs are carried.
    std::optional<std::vector<std::pair<int32, int32>>> fixedStreams;
};

struct CarryCounters
{
    uint64 epochs = 0;
    uint64 deltas = 0;
    uint64 packets = 0;
};

class CarryState
{
public:
    CarryState(int32 ownId, CarryAnchor anchor, SourceFilter filter, std::pair<int32, int32> channelKey,
               std::shared_ptr<ICarryChannel> channel);

    void setActive(bool active) { _active = active; }
    void setBlocked(bool blocked) { _blocked = blocked; }
    void setHeld(bool held) { _held = held; }

    // ePreconditionFailed when not active, eBadStatus while blocked; otherwise
    // every message is carried and the first failure is answered.
    int32 pushBatch(const std::vector<McastMessagePtr>& messages);
    int32 pull(std::vector<McastMessagePtr>& out);
    void close();

    bool mayCarry(int32 stream) const;
    const CarryCounters& counters() const { return _counters; }

private:
    int32 _push(const McastMessagePtr& message);
    std::shared_ptr<ICarriedStream> _streamFor(uint32 stream);

    int32 _ownId;
    CarryAnchor _anchor;
    SourceFilter _filter;
    std::pair<int32, int32> _channelKey;
    std::shared_ptr<ICarryChannel> _channel;
    bool _active = false;
    bool _blocked = false;
    bool _held = false;
    CarryCounters _counters;
    std::map<uint32, std::shared_ptr<ICarriedStream>> _streams;
};

} // namespace comm::routing::mcast
