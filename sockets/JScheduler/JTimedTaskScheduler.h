#pragma once
// The timed phase of the scheduler loop: tasks due at an epoch millisecond, once
// or with a period, in ascending order of due time (equal due times in the order
// they were added). Tasks fire only when the loop reaches its timed phase.

#include <deque>
#include <memory>
#include <optional>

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

    // Inserts after every entry due at or before dueTime.
    void add(std::shared_ptr<ISchedulerTask> task, uint64 dueTime, uint64 period);
    // Runs, one by one, the entries due at or before now; a periodic entry goes back
    // with its due time advanced by one period unless it was removed during its
    // run, so a late one runs once per missed period. Entries added meanwhile with a
    // due time not after now run in the same call.
    void runDue(IScheduler& scheduler, uint64 now);
    // Removes every entry of the task, the one being fired included.
    void remove(const ISchedulerTask* task);
    void clear();

private:
    std::deque<TimedTask> _queue;
    // The entry being fired; empty outside a run or once it was removed.
    std::optional<TimedTask> _firing;
};

} // namespace sockets::jscheduler
