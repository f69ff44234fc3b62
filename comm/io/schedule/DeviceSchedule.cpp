/*
 * Implements the read and write stages over a device policy. Monitor, unmonitor and notify tasks
 * act on the policy as they are added and then pass through the pending queue. A drive task is
 * kept in _drives, keyed by its descriptor, which must already be in _monitored. Each selection
 * first waits in the policy, then lets the policy move the drive tasks of ready descriptors into
 * the run queue. The write stage also asks to run soon while drive tasks wait.
 */
#include "comm/io/schedule/DeviceSchedule.h"

#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "comm/time/QvCounterSource.h"
#include "comm/time/TimeScale.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

DeviceSchedule::DeviceSchedule(int32 stage, std::shared_ptr<IDevicePolicy> policy,
                               std::shared_ptr<comm::schedule::task::ScheduleStats> stats)
    : AbstractIoSchedule(std::move(stats)), _stage(stage), _policy(std::move(policy))
{
}

int32 DeviceSchedule::start()
{
    // A start without a policy fails before the base start runs.
    if (!_policy) return QvError::eNullPointer;
    return AbstractIoSchedule::start();
}

int32 DeviceSchedule::stop()
{
    _monitored.clear();
    _drives.clear();
    _clearQueues();
    return QvError::eNoError;
}

int32 DeviceSchedule::size() const
{
    // The run queue is not counted here, only drive tasks and pending tasks.
    return static_cast<int32>(_drives.size() + _pending.size());
}

int32 DeviceSchedule::_insertTask(const std::shared_ptr<IIoTask>& task)
{
    if (!task) return QvError::eNullPointer;
    if (task->category() != comm::schedule::task::ITask::kIoCategory || task->stage() != _stage) {
        return QvError::eVerifyFailed;
    }
    const std::shared_ptr<device::IDeviceDescriptor> device = task->descriptor();
    // A kind outside the four device kinds keeps this code and is refused.
    int32 code = QvError::eVerifyFailed;
    switch (task->kind()) {
    case kDriveTask: code = _scheduleDrive(task, device); break;
    case kMonitorTask: code = _scheduleMonitor(task, device); break;
    case kUnmonitorTask: code = _scheduleUnmonitor(device); break;
    case kNotifyTask: code = _scheduleNotify(device); break;
    default: break;
    }
    if (qvFailed(code)) return code;
    // A drive task is held only in _drives until the policy selects it. The other kinds have
    // already done their work above and only need one pass through the pending queue.
    if (task->kind() != kDriveTask) _pending.push_back(task);
    return _markAdded(task);
}

int32 DeviceSchedule::_scheduleDrive(const std::shared_ptr<IIoTask>& task,
                                     const std::shared_ptr<device::IDeviceDescriptor>& device)
{
    // There is one drive task per descriptor, and only for a descriptor that a monitor task has
    // already registered, so the monitor task must be added first.
    if (_drives.count(device) != 0) return QvError::eExists;
    if (_monitored.count(device) == 0) return QvError::eNotFound;
    _drives[device] = task;
    return QvError::eNoError;
}

int32 DeviceSchedule::_scheduleMonitor(const std::shared_ptr<IIoTask>& task,
                                       const std::shared_ptr<device::IDeviceDescriptor>& device)
{
    // A duplicate monitor is accepted so that its task is still marked added, but the first task
    // stays in _monitored.
    if (_monitored.count(device) != 0) {
        logging::log(2, _tag(), u"_scheduleMonitor: ignored request to monitor duplicate descriptor");
        return QvError::eNoError;
    }
    const int32 code = _policy->monitor(device);
    if (qvFailed(code)) return code;
    _monitored[device] = task;
    return QvError::eNoError;
}

int32 DeviceSchedule::_scheduleUnmonitor(const std::shared_ptr<device::IDeviceDescriptor>& device)
{
    if (_monitored.count(device) == 0) {
        logging::log(2, _tag(), u"_scheduleUnmonitor: ignored request to unmonitor unknown descriptor");
        return QvError::eNoError;
    }
    const int32 code = _policy->unmonitor(device);
    // When the policy refuses, the descriptor stays monitored and its drive task stays in place.
    if (qvFailed(code)) return code;
    _monitored.erase(device);
    const auto drive = _drives.find(device);
    if (drive != _drives.end()) {
        // The copy keeps the drive task alive after its map entry is erased, so cancel runs on a
        // live object.
        const std::shared_ptr<IIoTask> task = drive->second;
        _drives.erase(drive);
        task->cancel();
    }
    return QvError::eNoError;
}

int32 DeviceSchedule::_scheduleNotify(const std::shared_ptr<device::IDeviceDescriptor>& device)
{
    if (_monitored.count(device) == 0) {
        logging::log(2, _tag(), u"_scheduleNotify: ignored request to notify unknown descriptor");
        return QvError::eNoError;
    }
    return _policy->notify(device);
}

void DeviceSchedule::_removeTask(const std::shared_ptr<IIoTask>& task)
{
    // Only drive tasks are filed in _drives.
    if (task->kind() != kDriveTask) return;
    const auto drive = _drives.find(task->descriptor());
    // Erases only when the entry holds this very task, so a different drive task filed later for
    // the same descriptor is kept.
    if (drive != _drives.end() && drive->second == task) _drives.erase(drive);
}

void DeviceSchedule::_selectTasks(ScheduleIteration& iteration, ScheduleResult& result)
{
    const int64 waitMs = time::TimeScale::fromMicroseconds(iteration.wait(), time::TimeScale::kMilliseconds);
    time::PerformanceTimer<time::QvCounterSource> waited;
    // A zero or negative wait becomes 0, and then the sleep is not added to result.sleep.
    _policy->wait(waitMs > 0 ? static_cast<uint32>(waitMs) : 0);
    const int32 code = _policy->selectTasks(_drives, _runQueue);
    // A failed selection is only logged, and the tasks the policy already appended still run.
    if (qvFailed(code)) logging::logResult(code, 3, _tag(), u"_selectTasks: failed to select tasks from policy");
    if (waitMs > 0) result.sleep += waited.elapsedSinceStart();
    // Drive tasks not handed to the run queue count as waiting: with 5 drive tasks and 2 selected,
    // waiting grows by 3.
    result.waiting += static_cast<int32>(_drives.size()) - static_cast<int32>(_runQueue.size());
}

const logging::SimpleTag& ReadSchedule::_tag() const
{
    return logging::staticTag(logging::StaticTag::ReadSchedule);
}

void WriteSchedule::_selectTasks(ScheduleIteration& iteration, ScheduleResult& result)
{
    DeviceSchedule::_selectTasks(iteration, result);
    // kRunAgain is never lowered to kRunSoon.
    if (result.waiting > 0 && result.nextDue != ScheduleResult::kRunAgain) result.nextDue = ScheduleResult::kRunSoon;
}

const logging::SimpleTag& WriteSchedule::_tag() const
{
    return logging::staticTag(logging::StaticTag::WriteSchedule);
}

} // namespace comm::io::schedule
