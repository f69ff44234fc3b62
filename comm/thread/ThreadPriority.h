#pragma once
// The runtime thread priority for a context's priority number: 0, 1, 2, 4, 5
// and 6 as they are, anything else normal (3).

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread {

constexpr int32 kNormalThreadPriority = 3;

constexpr int32 runtimeThreadPriority(int32 priority)
{
    return (priority >= 0 && priority <= 6) ? priority : kNormalThreadPriority;
}

} // namespace comm::thread
