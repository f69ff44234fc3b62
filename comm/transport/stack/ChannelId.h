#pragma once
// The 64-bit link id of a channel id pair (first, second): first in the upper
// half, second zero-extended in the lower half, so that every pair has its own
// id. The channel multiplexer's header and the channels of the RPC transport
// stack both build it here.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::transport::stack {

constexpr int64 channelLinkId(int32 first, int32 second)
{
    return static_cast<int64>((static_cast<uint64>(static_cast<uint32>(first)) << 32) |
                              static_cast<uint64>(static_cast<uint32>(second)));
}

constexpr int32 channelFirst(int64 linkId)
{
    return static_cast<int32>(static_cast<uint32>(static_cast<uint64>(linkId) >> 32));
}

constexpr int32 channelSecond(int64 linkId)
{
    return static_cast<int32>(static_cast<uint32>(static_cast<uint64>(linkId)));
}

} // namespace comm::transport::stack
