/*
 * Reads the monotonic counter and, where it runs on the 32-bit tick count, undoes wraps of that
 * count when measuring spans; whether it runs so is decided once per process.
 */
#include "comm/time/QvCounterSource.h"

#include "platform/time/Clocks.h"
#include "runtime/Code/QvPlatform.h"
#include "runtime/Shared/Time/QvTime.h"

namespace comm::time {

namespace {

// The test of QvTime::getMonotonicMicroseconds: no usable performance counter, or
// the unreliable one of Windows Server 2003 on x64.
bool detectTickCountFallback()
{
    int64 frequency = 0;
    int64 counter = 0;
    return QvPlatform::isServer2003OnX64() ||
           !platform::time::queryPerformanceFrequency(frequency) || frequency <= 0 ||
           !platform::time::queryPerformanceCounter(counter);
}

} // namespace

int64 QvCounterSource::now() const
{
    return static_cast<int64>(QvTime::getMonotonicMicroseconds());
}

int64 QvCounterSource::elapsed(int64 since) const
{
    int64 reading = now();
    while (reading < since && runsOnTickCount()) reading += kTickWrapMicroseconds;
    return reading - since;
}

bool QvCounterSource::readsMonotonicClock() const
{
    return !runsOnTickCount() && platform::time::performanceCounterIsReal();
}

bool QvCounterSource::runsOnTickCount() const
{
    // A function-local static, so the platform queries run on the first call only and every later
    // call answers the same.
    static const bool fallback = detectTickCountFallback();
    return fallback;
}

} // namespace comm::time
