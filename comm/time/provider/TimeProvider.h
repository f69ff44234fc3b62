#pragma once
// The platform's time provider: an AnchoredTimeProvider behind the mutex
// "TimeProvider::Lock", so that any thread may read it; on the monotonic clock
// itself a reading takes the lock only to anchor, resync or record a jump.
// Without a wrapped provider now() and resync() answer 0 and the statistics
// are empty.

#include <memory>

#include "comm/time/ITimeProvider.h"
#include "comm/time/provider/AnchoredTimeProvider.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Threads/QvMutex.h"

namespace comm::time {

class TimeProvider final : public ITimeProvider
{
public:
    explicit TimeProvider(std::shared_ptr<AnchoredTimeProvider> provider);
    TimeProvider(const TimeProvider&) = delete;
    TimeProvider& operator=(const TimeProvider&) = delete;

    // A copy of the clock statistics.
    void getStats(TimeSourceStats& out);
    int64 now() override;
    int64 resync() override;

private:
    std::shared_ptr<AnchoredTimeProvider> _provider;
    QvMutex _lock;
};

// A provider over the system clock and the monotonic counter: eNoError with the
// provider in out, eNoMemory when an allocation fails.
QvResult newTimeProvider(std::shared_ptr<TimeProvider>& out);

} // namespace comm::time
