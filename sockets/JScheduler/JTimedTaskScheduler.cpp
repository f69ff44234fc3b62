/*
 * Keeps the entries in a vector ordered by push_heap and pop_heap under FiresAfter, so the front
 * is the earliest due entry, with the lowest sequence among equals. runDue takes entries off the
 * front one by one. remove and clear reach a task that is running only through _firing.
 */
#include "sockets/JScheduler/JTimedTaskScheduler.h"

#include <algorithm>

#include "runtime/Shared/Debugging/QvDebug.h"

namespace sockets::jscheduler {

namespace {

void logFireDetails(uint64 dueTime, uint64 now)
{
    QvDebug::logMessage(0, u"sockets::jscheduler::JTimedTaskScheduler::TimedTask::logFireDetails()", nullptr,
                        u"Due time: %I64u, present: %I64u", dueTime, now);
}

} // namespace

void JTimedTaskScheduler::add(std::shared_ptr<ISchedulerTask> task, uint64 dueTime, uint64 period)
{
    if (!task) return;
    _heap.push_back(QueuedTask{TimedTask{std::move(task), dueTime, period}, _nextSequence++});
    std::push_heap(_heap.begin(), _heap.end(), FiresAfter());
}

void JTimedTaskScheduler::runDue(IScheduler& scheduler, uint64 now)
{
    // The front is checked again after each run, so entries added or re-added during this call
    // with a due time not after now run as well.
    while (!_heap.empty() && _heap.front().timed.dueTime <= now) {
        std::pop_heap(_heap.begin(), _heap.end(), FiresAfter());
        // Held here through the run: removing the task meanwhile only clears _firing.
        TimedTask firing = std::move(_heap.back().timed);
        _heap.pop_back();
        _firing = firing.task.get();
        if (firing.period == 0) logFireDetails(firing.dueTime, now);
        firing.task->run(scheduler);
        // Rescheduled from its own due time, not from now: due 1000, period 100 and now 1350 run
        // it at 1000, 1100, 1200 and 1300 and leave it due at 1400.
        if (_firing != nullptr && firing.period != 0) {
            _firing = nullptr;
            add(std::move(firing.task), firing.dueTime + firing.period, firing.period);
        }
        _firing = nullptr;
    }
}

void JTimedTaskScheduler::remove(const ISchedulerTask* task)
{
    const auto removed =
        std::erase_if(_heap, [task](const QueuedTask& entry) { return entry.timed.task.get() == task; });
    // The keys are unique (due time, sequence), so the rebuilt heap fires in the same order.
    if (removed > 0) std::make_heap(_heap.begin(), _heap.end(), FiresAfter());
    // Clearing _firing keeps runDue from re-adding a periodic task that was removed during its own
    // run.
    if (_firing == task) _firing = nullptr;
}

void JTimedTaskScheduler::clear()
{
    _heap.clear();
    _firing = nullptr;
}

} // namespace sockets::jscheduler
