/*
 * Runs io tasks. Only a drive task acts when run: it locks its weak target and calls the one
 * driver operation of its stage. Readiness asks the matching can- operation, and each name is
 * picked by kind from the strings the task passes in.
 */
#include "comm/io/schedule/IoTasks.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

using comm::schedule::task::TaskState;

int32 AbstractIoTask::run()
{
    // A task not in the running state is refused without touching its target.
    if (state() != TaskState::kRunning) return QvError::eBadStatus;
    // The driver's own result is dropped, so run reports success for every running task.
    if (_kind == kDriveTask) _driveTarget();
    return QvError::eNoError;
}

const QvChar* AbstractIoTask::_kindName(int32 kind, const QvChar* drive, const QvChar* monitor,
                                        const QvChar* unmonitor)
{
    if (kind == kMonitorTask) return monitor;
    // Any kind other than monitor and unmonitor gets the drive name, including notify and the pull
    // kinds 0 and 3.
    return kind == kUnmonitorTask ? unmonitor : drive;
}

const QvChar* ReadTask::name() const
{
    return _kindName(kind(), u"ReadTask::drive", u"ReadTask::monitor", u"ReadTask::unmonitor");
}

bool ReadTask::_targetReady() const
{
    const auto target = _target.lock();
    // A destroyed target counts as having no work, so isPeriodic turns false and the task is not
    // kept.
    return target && target->canRead();
}

void ReadTask::_driveTarget()
{
    if (const auto target = _target.lock()) target->read();
}

const QvChar* WriteTask::name() const
{
    return _kindName(kind(), u"WriteTask::drive", u"WriteTask::monitor", u"WriteTask::unmonitor");
}

bool WriteTask::_targetReady() const
{
    const auto target = _target.lock();
    return target && target->canWrite();
}

void WriteTask::_driveTarget()
{
    if (const auto target = _target.lock()) target->write();
}

bool PushTask::_targetReady() const
{
    const auto target = _target.lock();
    return target && target->canPush();
}

void PushTask::_driveTarget()
{
    if (const auto target = _target.lock()) target->drivePush();
}

// Without a target the task takes kDefaultSession and kDefaultPriority 5. Later changes in the
// target are not seen.
PullTask::PullTask(int32 kind, const std::shared_ptr<IPullDriver>& target)
    : AbstractIoTask(kPullStage, kind), _target(target), _sessionId(target ? target->getSessionId() : kDefaultSession),
      _priority(target ? target->getPriority() : kDefaultPriority)
{
}

const QvChar* PullTask::name() const
{
    return _kindName(kind(), u"PullTask::drive", u"PullTask::monitor", u"PullTask::unmonitor");
}

bool PullTask::_targetReady() const
{
    const auto target = _target.lock();
    return target && target->canPull();
}

void PullTask::_driveTarget()
{
    if (const auto target = _target.lock()) target->drivePull();
}

} // namespace comm::io::schedule
