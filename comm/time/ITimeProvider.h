#pragma once
// A source of platform time: microseconds since 1970-01-01 UTC that never run
// backwards. The process-wide provider and a thread's own provider (PlatformTime.h)
// are reached through this interface; TimeProvider is the platform's one.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::time {

class ITimeProvider
{
public:
    virtual ~ITimeProvider() = default;
    // Platform time now.
    virtual int64 now() = 0;
    // Anchors the provider on the system clock again and answers platform time.
    virtual int64 resync() = 0;
};

} // namespace comm::time
