#pragma once
// The time sources of a scheduler loop: the wall clock of its timers (epoch
// milliseconds), the sleep of a turn with nothing to watch, and the tick clock of
// the deadline around select. The system clock uses QvTime, QvThread::sleep and
// QvTickClock::system(); tests give a scheduler a clock of their own.

#include <memory>

#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Time/QvTickClock.h"

namespace sockets::jscheduler {

class ISchedulerClock
{
public:
    virtual ~ISchedulerClock() = default;

    // Milliseconds since 1970-01-01 UTC (QvTime::getEpochMilliseconds).
    virtual uint64 getEpochMilliseconds() = 0;
    // Blocks the calling thread for ms.
    virtual void sleep(uint32 ms) = 0;
    // The sleep of a turn with nothing to watch, ended early once wakeHandle (the
    // loop's wake-up descriptor, or kInvalidSocket) is readable. This one sleeps
    // the whole time, so that a clock of a test's own keeps its time; the system
    // clock waits on the handle.
    virtual void sleepUnlessWoken(uint32 ms, platform::net::Socket wakeHandle);
    // The clock of the select deadline; never null.
    virtual std::shared_ptr<QvTickClock> getTickClock() = 0;

    // The real clocks, shared by every scheduler that is given no clock.
    static std::shared_ptr<ISchedulerClock> system();
};

} // namespace sockets::jscheduler
