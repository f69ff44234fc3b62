/*
 * Runs push tasks in the order they arrive. Inserted and rescheduled tasks wait in _waiting. A
 * selection pass moves the whole batch into the run queue, but only once the run queue is empty.
 */
#include "comm/io/schedule/PushSchedule.h"

#include "comm/logging/StaticTags.h"
#include "comm/schedule/task/TaskState.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

int32 PushSchedule::stop()
{
    _waiting.clear();
    _clearQueues();
    return QvError::eNoError;
}

int32 PushSchedule::size() const
{
    return static_cast<int32>(_waiting.size() + _runQueue.size());
}

int32 PushSchedule::_insertTask(const std::shared_ptr<IIoTask>& task)
{
    // Only io-category tasks of the push stage and push kind are accepted; anything else fails
    // before it is marked added.
    if (!task) return QvError::eNullPointer;
    if (task->category() != comm::schedule::task::ITask::kIoCategory || task->stage() != kPushStage ||
        task->kind() != kPushKind) {
        return QvError::eVerifyFailed;
    }
    const int32 code = _markAdded(task);
    // When _markAdded fails, its code is returned and the task is not queued.
    if (qvFailed(code)) return code;
    _waiting.push_back(task);
    return QvError::eNoError;
}

void PushSchedule::_scheduleTask(const std::shared_ptr<IIoTask>& task)
{
    AbstractIoSchedule::_scheduleTask(task);
    _waiting.push_back(task);
}

void PushSchedule::_selectTasks(ScheduleIteration&, ScheduleResult&)
{
    // A new batch never joins one that is still running. Because the run queue is empty here, the
    // swap leaves _waiting empty.
    if (!_runQueue.empty()) return;
    _runQueue.swap(_waiting);
}

const logging::SimpleTag& PushSchedule::_tag() const
{
    return logging::staticTag(logging::StaticTag::PushSchedule);
}

} // namespace comm::io::schedule
