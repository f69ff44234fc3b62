#pragma once
// A scheduler clock for benchmarks: epoch time moves only when told, and
// sleeping returns at once, so only the loop's own work is timed.

#include <memory>

#include "sockets/JScheduler/ISchedulerClock.h"

namespace qvbench {

class ManualSchedulerClock final : public sockets::jscheduler::ISchedulerClock
{
public:
    uint64 getEpochMilliseconds() override { return now; }
    void sleep(uint32) override {}
    std::shared_ptr<QvTickClock> getTickClock() override { return QvTickClock::system(); }

    uint64 now = 1700000000000ull;
};

} // namespace qvbench
