#pragma once
// Whether a span that started when it was armed has surely not passed yet,
// answered from the processor's time-stamp counter without reading the clock:
// a turn's budget is checked after every task, and while the stamps show that
// less than three quarters of the budget has passed, the check need not read
// the monotonic clock (the stamp reads in well under half its time). When the
// answer is not sure, the caller reads the clock as before.
//
// Each thread measures the stamp's rate against the monotonic clock (a pair
// of readings when an arm finds the last pair at least 2^28 stamps old,
// TimeStampRate); until it knows one, on a processor whose stamp does not run
// at one constant rate on every core, and on other processors than x86, a
// deadline is never sure.

#include <cstdint>

#include "runtime/Shared/Code/QvTypes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define QV_TIME_STAMP_COUNTER 1
#endif

namespace comm::time {

class TimeStampDeadline
{
public:
    // From now for span microseconds (an unsure deadline when span is not positive).
    void arm(int64 span);
    // Every answer unsure until armed again.
    void disarm() { _allowance = 0; }
    // True while the span has surely not passed; false when not sure. A stamp
    // below the start (a thread moved to a processor whose counter lags) is
    // far above it as unsigned, and so not sure.
    bool surelyBefore() const { return _allowance != 0 && readTimeStamp() - _start < _allowance; }

    // The processor's time-stamp counter; 0 where there is none.
    static std::uint64_t readTimeStamp()
    {
#ifdef QV_TIME_STAMP_COUNTER
        return __rdtsc();
#else
        return 0;
#endif
    }
    // Whether this processor's stamp can give sure answers at all.
    static bool canBeSure();
    // Sets the calling thread's measured rate (stamps per microsecond; 0
    // forgets it), so that a test can arm a sure deadline without waiting.
    static void setThreadRateForTesting(double stampsPerMicrosecond);

private:
    std::uint64_t _start = 0;
    std::uint64_t _allowance = 0;   // stamps surely shorter than the span; 0: never sure
};

} // namespace comm::time
