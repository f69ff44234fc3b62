#pragma once
// A millisecond tick clock for deadlines: one operation answering the current
// tick, a 32-bit count that wraps after 49.7 days. The system clock answers
// GetTickCount (platform/time/Clocks.h); tests give deadlines a clock of their own.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class QvTickClock
{
public:
    virtual ~QvTickClock() = default;
    virtual uint32 getTickCount() const = 0;

    // The clock over GetTickCount, shared by every deadline that takes no clock.
    static std::shared_ptr<QvTickClock> system();
};
