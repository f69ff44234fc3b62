/*
 * Reads the system clock in epoch microseconds and measures spans from it, with the shared jump
 * threshold taken at construction.
 */
#include "comm/time/MicrosecondTimeSource.h"

#include "comm/time/TimeScale.h"
#include "runtime/Shared/Time/QvTime.h"

namespace comm::time {

MicrosecondTimeSource::MicrosecondTimeSource() : _jumpThreshold(kTimeJumpThreshold) {}

int64 MicrosecondTimeSource::now() const
{
    return static_cast<int64>(QvTime::getEpochMicroseconds());
}

int64 MicrosecondTimeSource::elapsed(int64 since) const
{
    // A clock set back gives a negative span here.
    return now() - since;
}

} // namespace comm::time
