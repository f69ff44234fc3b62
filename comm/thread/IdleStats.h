#pragma once
// How a scheduling thread spent its time: total, sleeping and waiting (in
// microseconds, listed in milliseconds), waits skipped and notifications.

#include "comm/stats/IStats.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::schedule {

class IdleStats : public stats::IStats
{
public:
    // "thread", "totalTime", "busyTime" (total less sleep, 0 when negative),
    // "sleepTime", "waitTime" (milliseconds, rounded), "waitless", "notifications".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    // Merges the names and adds the numbers.
    void merge(const IdleStats& other);

    QvString thread;
    int64 totalTime = 0;
    int64 sleepTime = 0;
    int64 waitTime = 0;
    uint64 waitless = 0;
    uint64 notifications = 0;
};

} // namespace comm::schedule
