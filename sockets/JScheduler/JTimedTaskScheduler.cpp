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
    const auto position = std::upper_bound(_queue.begin(), _queue.end(), dueTime,
                                           [](uint64 due, const TimedTask& entry) { return due < entry.dueTime; });
    _queue.insert(position, TimedTask{std::move(task), dueTime, period});
}

void JTimedTaskScheduler::runDue(IScheduler& scheduler, uint64 now)
{
    while (!_queue.empty() && _queue.front().dueTime <= now) {
        _firing = std::move(_queue.front());
        _queue.pop_front();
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
    std::erase_if(_queue, [task](const TimedTask& entry) { return entry.task.get() == task; });
    if (_firing && _firing->task.get() == task) _firing.reset();
}

void JTimedTaskScheduler::clear()
{
    _queue.clear();
    _firing.reset();
}

} // namespace sockets::jscheduler
