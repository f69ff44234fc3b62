/*
 * Runs the io tasks of a schedule in passes. Each run first executes the tasks queued in _pending.
 * Only when the run queue is empty does it let _selectTasks fill it, and it then works through
 * that queue until the iteration's budget runs out; tasks not reached stay for the next run.
 * Adding a task during a run asks for another pass at once. Statistics exist only after start, and
 * every counter update is skipped without them.
 */
#include "comm/io/schedule/AbstractIoSchedule.h"

#include <algorithm>
#include <new>

#include "comm/logging/Log.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TaskExecution.h"
#include "comm/schedule/task/TaskState.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

using comm::schedule::task::TaskState;

int32 AbstractIoSchedule::start()
{
    // Repeated starts keep the existing statistics rather than resetting them.
    if (_stats) return QvError::eNoError;
    try {
        _stats = std::make_shared<comm::schedule::task::ScheduleStats>();
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 AbstractIoSchedule::add(std::shared_ptr<comm::schedule::task::ITask> task)
{
    if (!task) return QvError::eNullPointer;
    // A task that cannot be scheduled is refused with eBadStatus before any queue changes.
    if (!task->canSchedule()) return QvError::eBadStatus;
    const auto ioTask = std::dynamic_pointer_cast<IIoTask>(task);
    // Only IIoTask tasks are accepted, others get eVerifyFailed; placing the task is left to
    // _insertTask.
    const int32 code = ioTask ? _insertTask(ioTask) : QvError::eVerifyFailed;
    if (qvFailed(code)) logging::logResult(code, 3, _tag(), u"add: failed to add %s task to schedule", task->name());
    return code;
}

int32 AbstractIoSchedule::_markAdded(const std::shared_ptr<IIoTask>& task)
{
    const int32 code = task->setState(TaskState::kScheduled);
    if (qvFailed(code)) return code;
    if (_stats) ++_stats->tasksAdded;
    // _added is read at the end of run to request an immediate further pass.
    _added = true;
    return QvError::eNoError;
}

void AbstractIoSchedule::_scheduleTask(const std::shared_ptr<IIoTask>& task)
{
    // Unlike in _markAdded, the result of setState is not checked here.
    task->setState(TaskState::kScheduled);
}

void AbstractIoSchedule::_removeTask(const std::shared_ptr<IIoTask>&) {}

void AbstractIoSchedule::_executeTask(const std::shared_ptr<IIoTask>& task, int64 now)
{
    comm::schedule::task::executeScheduledTask(*task, now, _stats.get(), _tag());
    // A periodic task that can still be scheduled goes back to the scheduled state; any task that
    // is no longer pending afterwards is removed.
    if (task->isPeriodic() && task->canSchedule()) _scheduleTask(task);
    if (!task->isPending()) _removeTask(task);
}

void AbstractIoSchedule::_runPending(ScheduleIteration& iteration, ScheduleResult& result)
{
    IoTaskQueue pending;
    // Swapping the list out first means that tasks queued while these run wait for the next run
    // instead of joining this loop.
    pending.swap(_pending);
    for (const auto& task : pending) {
        if (!task->isPending()) continue;
        _executeTask(task, iteration.now());
        ++result.executed;
    }
    // Every swapped task counts as selected, including the ones skipped as no longer pending.
    if (_stats) _stats->tasksSelected += pending.size();
}

void AbstractIoSchedule::_runReady(ScheduleIteration& iteration, ScheduleResult& result)
{
    // walked counts every task taken from the front, whether run or skipped, so the erase removes
    // exactly those. For example, with five queued, none skipped, and the budget gone after the
    // second run, two are erased and three stay.
    std::size_t walked = 0;
    while (walked < _runQueue.size()) {
        const std::shared_ptr<IIoTask> task = _runQueue[walked];
        ++walked;
        if (!task->isPending()) continue;
        _executeTask(task, iteration.now());
        ++result.executed;
        // The budget is checked only after a task runs, so each call executes at least one pending
        // task if the queue holds one.
        if (!iteration.hasBudgetLeft()) break;
    }
    _runQueue.erase(_runQueue.begin(), _runQueue.begin() + static_cast<std::ptrdiff_t>(walked));
    // Tasks still waiting are added to the ready count.
    result.ready += static_cast<int32>(_runQueue.size());
}

void AbstractIoSchedule::run(ScheduleIteration& iteration, ScheduleResult& result)
{
    // _added is cleared so that only additions made during this run request another pass.
    _added = false;
    if (_stats) _stats->queueLength.add(size());
    if (!_pending.empty()) _runPending(iteration, result);
    // New tasks are selected only after the previous selection is used up.
    if (_runQueue.empty()) {
        _selectTasks(iteration, result);
        if (_stats) _stats->tasksSelected += _runQueue.size();
    }
    if (!_runQueue.empty()) _runReady(iteration, result);
    if (_added) result.nextDue = ScheduleResult::kRunAgain;
    comm::schedule::task::closeScheduleRun(iteration, result, _stats.get());
}

void AbstractIoSchedule::_clearQueues()
{
    _pending.clear();
    _runQueue.clear();
}

} // namespace comm::io::schedule
