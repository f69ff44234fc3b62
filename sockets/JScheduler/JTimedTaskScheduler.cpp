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
    while (!_heap.empty() && _heap.front().timed.dueTime <= now) {
        std::pop_heap(_heap.begin(), _heap.end(), FiresAfter());
        _firing = std::move(_heap.back().timed);
        _heap.pop_back();
        if (_firing->period == 0) logFireDetails(_firing->dueTime, now);
        // A copy: the run may remove the task, which empties the slot.
        const std::shared_ptr<ISchedulerTask> task = _firing->task;
        task->run(scheduler);
        if (_firing && _firing->period != 0) {
            TimedTask again = std::move(*_firing);
            _firing.reset();
            add(std::move(again.task), again.dueTime + again.period, again.period);
        }
        _firing.reset();
    }
}

void JTimedTaskScheduler::remove(const ISchedulerTask* task)
{
    const auto removed =
        std::erase_if(_heap, [task](const QueuedTask& entry) { return entry.timed.task.get() == task; });
    // The keys are unique (due time, sequence), so the rebuilt heap fires in the same order.
    if (removed > 0) std::make_heap(_heap.begin(), _heap.end(), FiresAfter());
    if (_firing && _firing->task.get() == task) _firing.reset();
}

void JTimedTaskScheduler::clear()
{
    _heap.clear();
    _firing.reset();
}

} // namespace sockets::jscheduler
