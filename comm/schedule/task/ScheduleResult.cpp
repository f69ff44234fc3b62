/*
 * Folds results from several schedules together and turns the next-due sentinels into a time.
 */
#include "comm/schedule/task/ScheduleResult.h"

#include <algorithm>

namespace comm::schedule::task {

void ScheduleResult::merge(const ScheduleResult& other)
{
    executed += other.executed;
    ready += other.ready;
    waiting += other.waiting;
    sleep += other.sleep;
    // Zero means nothing is due, so it must not win the minimum. For example, 0 and 5000 give
    // 5000. The sentinels 1 and 1000 are positive, so a run-again from any schedule wins.
    if (nextDue > 0 && other.nextDue > 0) {
        nextDue = std::min(nextDue, other.nextDue);
    } else if (other.nextDue > 0) {
        nextDue = other.nextDue;
    }
}

int64 ScheduleResult::nextRunTime(int64 now) const
{
    if (nextDue == kNothingDue) return 0;
    if (nextDue == kRunAgain) return now;
    if (nextDue == kRunSoon) return now + kRunSoon;
    return std::max(nextDue, now);
}

} // namespace comm::schedule::task
