#pragma once
// How a bound thread sleeps between its scheduler's runs when its io can end
// the sleep: the wait watches the io's devices and a wake-up descriptor, so
// that bytes arriving, and work or a stop handed over from another thread,
// end it at once instead of at its time-out.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::schedule {

class IIdleWait
{
public:
    virtual ~IIdleWait() = default;
    // The driving thread: sleeps up to timeoutMs (QvSync::kInfinite: no limit)
    // until a watched device is ready or wake is called. A wake made before the
    // call, and not yet seen by a wait, ends it at once. Answers false when the
    // time-out ended it.
    virtual bool wait(uint32 timeoutMs) = 0;
    // Any thread.
    virtual void wake() = 0;
};

} // namespace comm::schedule
