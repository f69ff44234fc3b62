#pragma once
// What the RPC adaptors allow themselves to send, and how an RPC status of the
// range 8000-8999 is read.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::rpcapi {

// A message (both buffers together) above this size is sent with a warning.
inline constexpr int64 kSoftSizeLimit = 0x30000;   // 196608
// A message above this size is not sent: eTooMany (2011).
inline constexpr int64 kHardSizeLimit = 0x40000;   // 262144

// The class of an RPC status: the code rounded down to a multiple of 100;
// anything outside 8000-8899 counts as 8900.
inline int32 rpcStatusClass(int32 code)
{
    const int32 rounded = code - code % 100;
    return rounded >= 8000 && rounded <= 8800 ? rounded : 8900;
}

// The class of every code outside 8000-8899.
inline constexpr int32 kOutsideRpcRange = 8900;

// The call reached the peer and was answered (8000-8099).
inline constexpr int32 kCallAnswered = 8000;
// A placeholder answer that carries no result (8100-8199): the request stays
// pending and is sent again.
inline constexpr int32 kNoAnswer = 8100;
// What a service answers when its handler failed without an RPC status.
inline constexpr int32 kServiceFailed = 8102;

} // namespace comm::rpcapi
