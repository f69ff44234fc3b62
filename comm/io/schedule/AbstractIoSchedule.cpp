#include "comm/io/schedule/AbstractIoSchedule.h"

#include <algorithm>
#include <new>

#include "comm/logging/Log.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/schedule/task/TaskState.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

using comm::schedule::task::TaskState;

int32 AbstractIoSchedule::start()
{
    if (_stats) return QvError::eNoError;
    try {
        _stats = std::make_shared<comm::schedule::task::ScheduleStats>();
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 AbstractIoSchedule::add(const std::shared_ptr<comm::schedule::task::ITask>& task)
{
    if (!task) return QvError::eNullPointer;
    if (!task->canSchedule()) return QvError::eBadStatus;
    const auto ioTask = std::dynamic_pointer_cast<IIoTask>(task);
    const int32 code = ioTask ? _insertTask(ioTask) : QvError::eVerifyFailed;
    if (qvFailed(code)) logging::logResult(code, 3, _tag(), u"add: failed to add %s task to schedule", task->name());
    return code;
}

int32 AbstractIoSchedule::_markAdded(const std::shared_ptr<IIoTask>& task)
{
    const int32 code = task->setState(TaskState::kScheduled);
    if (qvFailed(code)) return code;
    if (_stats) ++_stats->tasksAdded;
    _added = true;
    return QvError::eNoError;
}

void AbstractIoSchedule::_scheduleTask(const std::shared_ptr<IIoTask>& task)
{
    task->setState(TaskState::kScheduled);
}

void AbstractIoSchedule::_removeTask(const std::shared_ptr<IIoTask>&) {}

void AbstractIoSchedule::_executeTask(const std::shared_ptr<IIoTask>& task, int64 now)
{
    int32 code = task->setState(TaskState::kRunning);
    if (!qvFailed(code)) {
        code = task->run();
        const int32 ran = task->setState(TaskState::kRan);
        if (!qvFailed(code)) code = ran;
    }
    if (_stats) ++_stats->tasksExecuted;
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag(), u"_executeTask: error executing %s task at %I64d", task->name(), now);
    }
    if (task->isPeriodic() && task->canSchedule()) _scheduleTask(task);
    if (!task->isPending()) _removeTask(task);
}

void AbstractIoSchedule::_runPending(ScheduleIteration& iteration, ScheduleResult& result)
{
    IoTaskQueue pending;
    pending.swap(_pending);
    for (const auto& task : pending) {
        if (!task->isPending()) continue;
        _executeTask(task, iteration.now());
        ++result.executed;
    }
    if (_stats) _stats->tasksSelected += pending.size();
}

void AbstractIoSchedule::_runReady(ScheduleIteration& iteration, ScheduleResult& result)
{
    std::size_t walked = 0;
    while (walked < _runQueue.size()) {
        const std::shared_ptr<IIoTask> task = _runQueue[walked];
        ++walked;
        if (!task->isPending()) continue;
        _executeTask(task, iteration.now());
        ++result.executed;
        if (!iteration.hasBudgetLeft()) break;
    }
    _runQueue.erase(_runQueue.begin(), _runQueue.begin() + static_cast<std::ptrdiff_t>(walked));
    result.ready += static_cast<int32>(_runQueue.size());
}

void AbstractIoSchedule::run(ScheduleIteration& iteration, ScheduleResult& result)
{
    _added = false;
    if (_stats) _stats->queueLength.add(size());
    if (!_pending.empty()) _runPending(iteration, result);
    if (_runQueue.empty()) {
        _selectTasks(iteration, result);
        if (_stats) _stats->tasksSelected += _runQueue.size();
    }
    if (!_runQueue.empty()) _runReady(iteration, result);
    if (_added || result.ready > 0) result.nextDue = ScheduleResult::kRunAgain;
    if (!_stats) return;
    _stats->runs.add(std::max<int64>(iteration.elapsed() - result.sleep, 0));
    _stats->tasksRemaining += static_cast<uint64>(result.ready);
    _stats->tasksDeferred += static_cast<uint64>(result.waiting);
    if (result.nextDue == ScheduleResult::kRunAgain) ++_stats->runAgain;
    if (result.nextDue == ScheduleResult::kRunSoon) ++_stats->runEarly;
    if (result.ready > 0) ++_stats->overBudget;
}

void AbstractIoSchedule::_clearQueues()
{
    _pending.clear();
    _runQueue.clear();
}

} // namespace comm::io::schedule
