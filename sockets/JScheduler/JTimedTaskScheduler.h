#pragma once
// The timed phase of the scheduler loop: tasks due at an epoch millisecond, once
// or with a period, in ascending order of due time (equal due times in the order
// they were added). Tasks fire only when the loop reaches its timed phase.
//
// The entries form a binary min-heap keyed by due time and an insertion
// sequence number: adding and firing cost O(log n) whatever the count, and the
// sequence number keeps the order of equal due times.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/ISchedulerTask.h"

namespace sockets::jscheduler {

class IScheduler;

class JTimedTaskScheduler
{
public:
    struct TimedTask
    {
        std::shared_ptr<ISchedulerTask> task;
        uint64 dueTime = 0;   // epoch milliseconds
        uint64 period = 0;    // 0: once
    };

    JTimedTaskScheduler() = default;
    JTimedTaskScheduler(const JTimedTaskScheduler&) = delete;
    JTimedTaskScheduler& operator=(const JTimedTaskScheduler&) = delete;

    // Fires after every entry due at or before dueTime.
    void add(std::shared_ptr<ISchedulerTask> task, uint64 dueTime, uint64 period);
    // Runs, one by one, the entries due at or before now; a periodic entry goes back
    // with its due time advanced by one period unless it was removed during its
    // run, so a late one runs once per missed period. Entries added meanwhile with a
    // due time not after now run in the same call.
    void runDue(IScheduler& scheduler, uint64 now);
    // Removes every entry of the task, the one being fired included (O(n)).
    void remove(const ISchedulerTask* task);
    void clear();

private:
    struct QueuedTask
    {
        TimedTask timed;
        uint64 sequence = 0;  // order of adding, for equal due times
    };
    // The heap's order: true when a fires after b.
    struct FiresAfter
    {
        bool operator()(const QueuedTask& a, const QueuedTask& b) const
        {
            return a.timed.dueTime != b.timed.dueTime ? a.timed.dueTime > b.timed.dueTime : a.sequence > b.sequence;
        }
    };

    std::vector<QueuedTask> _heap;
    uint64 _nextSequence = 0;
    // The task being fired; null outside a run or once it was removed (or cleared).
    const ISchedulerTask* _firing = nullptr;
};

} // namespace sockets::jscheduler
