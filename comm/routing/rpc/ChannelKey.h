#pragma once
// A channel of the routing engine: one message stream towards one neighbour.
// Channel 2 carries the neighbour's requests to this endpoint's services and
// their responses; channels 3, 4 and 5 carry this endpoint's requests of
// priority class 0, 1 and 2 and the neighbour's responses to them.

#include <cstddef>
#include <functional>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::routing::rpc {

// Buckets the engine's hash maps start with (their maximum load factor is 1).
inline constexpr size_t kInitialBuckets = 8;

struct ChannelKey
{
    int32 neighbourId = 0;
    int32 channel = 0;

    // The key as a notification payload: neighbour id in the high 32 bits,
    // channel in the low 32 bits.
    int64 payload() const
    {
        return static_cast<int64>((static_cast<uint64>(static_cast<uint32>(neighbourId)) << 32) |
                                  static_cast<uint32>(channel));
    }
    static ChannelKey ofPayload(int64 payload)
    {
        const auto bits = static_cast<uint64>(payload);
        return {static_cast<int32>(static_cast<uint32>(bits >> 32)), static_cast<int32>(static_cast<uint32>(bits))};
    }

    bool operator==(const ChannelKey&) const = default;
};

struct ChannelKeyHash
{
    std::size_t operator()(const ChannelKey& key) const { return std::hash<int64>()(key.payload()); }
};

} // namespace comm::routing::rpc
