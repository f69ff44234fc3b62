#pragma once
// What one schedule run did. Next due: 0 nothing scheduled, 1 run again at once,
// 1000 run again a millisecond from now, any other value the platform time of
// the earliest due task.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::schedule::task {

struct ScheduleResult
{
    static constexpr int64 kNothingDue = 0;
    static constexpr int64 kRunAgain = 1;
    static constexpr int64 kRunSoon = 1000;

    int32 executed = 0;
    int32 ready = 0;
    int32 waiting = 0;
    int64 nextDue = kNothingDue;
    int64 sleep = 0;   // microseconds spent idle inside the run

    // Adds the counts and keeps the smaller positive next due.
    void merge(const ScheduleResult& other);
    // 0 for nothing, now for run again, now + 1000 µs for soon, else the later
    // of next due and now.
    int64 nextRunTime(int64 now) const;
};

} // namespace comm::schedule::task
