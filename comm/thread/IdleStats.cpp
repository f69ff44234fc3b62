/*
 * Lists a scheduling thread's idle figures, turning the stored microsecond times into milliseconds
 * only on the way out. It also folds another record into this one by summing each counter.
 */
#include "comm/thread/IdleStats.h"

#include <algorithm>

#include "comm/stats/StatsItems.h"
#include "comm/time/TimeScale.h"

namespace comm::schedule {

namespace {

int64 inMilliseconds(int64 microseconds)
{
    return time::TimeScale::fromMicroseconds(microseconds, time::TimeScale::kMilliseconds);
}

} // namespace

void IdleStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"thread", thread);
    collect::addValue(items, u"totalTime", inMilliseconds(totalTime));
    // Busy time is derived rather than stored. For example, totalTime 5000 us with sleepTime 2000
    // us lists as 3 ms. With sleepTime 7000 us the difference would be negative, so it is clamped
    // to 0.
    collect::addValue(items, u"busyTime", inMilliseconds(std::max<int64>(totalTime - sleepTime, 0)));
    collect::addValue(items, u"sleepTime", inMilliseconds(sleepTime));
    collect::addValue(items, u"waitTime", inMilliseconds(waitTime));
    collect::addValue(items, u"waitless", waitless);
    collect::addValue(items, u"notifications", notifications);
}

void IdleStats::merge(const IdleStats& other)
{
    // Names go through the stats helper instead of being added. Because busyTime is recomputed at
    // collect time, after a merge it comes from the summed totals.
    stats::mergeRecordName(thread, other.thread);
    totalTime += other.totalTime;
    sleepTime += other.sleepTime;
    waitTime += other.waitTime;
    waitless += other.waitless;
    notifications += other.notifications;
}

} // namespace comm::schedule
