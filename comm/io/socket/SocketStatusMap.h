#pragma once
// The one place where the socket library's statuses become device statuses. The
// device stack tells three outcomes apart by them: try later (12002), a side
// closed by the peer (12001) and an error (12000). Successes pass unchanged.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::socket {

// 2024 (nothing to read now) -> 12002, 2014 (peer closed) -> 12001, other failures -> 12000.
int32 deviceStatusOfRead(int32 socketStatus);
// 2024 (would block) -> 12002, 2028 (peer closed) -> 12001, other failures -> 12000.
int32 deviceStatusOfWrite(int32 socketStatus);
// A failed connect: 2024 -> 12004 (connect timed out), anything else -> 12000.
int32 deviceStatusOfConnectFailure(int32 socketStatus);
// A read or write failure closes its direction unless it only means "try later".
bool closesDirection(int32 deviceStatus);

} // namespace comm::io::socket
