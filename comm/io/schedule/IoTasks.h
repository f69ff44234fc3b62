#pragma once
// The io tasks of a device stack: ReadTask (socket to input buffer), PushTask
// (input buffer up the stack), PullTask (stack down into the output buffer)
// and WriteTask (output buffer to socket), each of kind drive, monitor or
// unmonitor; and the notify tasks through which an asynchronous device tells
// the read or write schedule that it is ready.
//
// A task holds its target weakly and locks it for a run. Monitor, unmonitor
// and notify tasks do nothing when run: the schedule acts on them when they
// are added. A drive task is made once; after a run it is ready to be
// scheduled again (state 3) and asks its schedule to keep it (isPeriodic)
// while its target still has work, so that a read or write drive waits for
// the device's next readiness.

#include <memory>

#include "comm/io/device/DeviceDescriptor.h"
#include "comm/io/schedule/IIoDrivers.h"
#include "comm/io/schedule/IIoTask.h"
#include "comm/schedule/task/AbstractTask.h"

namespace comm::io::schedule {

class AbstractIoTask
    : public comm::schedule::task::AbstractTask<comm::schedule::task::ITask::kIoCategory, IIoTask>
{
public:
    AbstractIoTask(int32 stage, int32 kind) : _stage(stage), _kind(kind) {}

    // 2019 unless running; a drive task drives its target; 2000.
    int32 run() override;
    // A drive task whose target has work.
    bool isReady() const { return _kind == kDriveTask && _targetReady(); }
    bool isPeriodic() const override { return isReady(); }
    bool isCancelled() const override { return state() == comm::schedule::task::TaskState::kCancelled; }
    void cancel() override { _markCancelled(); }
    int32 stage() const override { return _stage; }
    int32 kind() const override { return _kind; }
    std::shared_ptr<device::IDeviceDescriptor> descriptor() const override { return nullptr; }
    int64 sessionId() const override { return kDefaultSession; }
    int32 priority() const override { return kDefaultPriority; }

    static constexpr int32 kDefaultPriority = 5;

protected:
    virtual bool _targetReady() const = 0;
    virtual void _driveTarget() = 0;
    // "<task>::drive", "<task>::monitor", "<task>::unmonitor".
    static const QvChar* _kindName(int32 kind, const QvChar* drive, const QvChar* monitor, const QvChar* unmonitor);

private:
    int32 _stage;
    int32 _kind;
};

// Read and write: the device's descriptor, so that the schedule can watch it.
class DeviceIoTask : public AbstractIoTask
{
public:
    DeviceIoTask(int32 stage, int32 kind, std::weak_ptr<IDeviceDriver> target,
                 std::shared_ptr<device::IDeviceDescriptor> descriptor)
        : AbstractIoTask(stage, kind), _target(std::move(target)), _descriptor(std::move(descriptor))
    {
    }
    std::shared_ptr<device::IDeviceDescriptor> descriptor() const override { return _descriptor; }

protected:
    std::weak_ptr<IDeviceDriver> _target;

private:
    std::shared_ptr<device::IDeviceDescriptor> _descriptor;
};

class ReadTask final : public DeviceIoTask
{
public:
    ReadTask(int32 kind, std::weak_ptr<IDeviceDriver> target, std::shared_ptr<device::IDeviceDescriptor> descriptor)
        : DeviceIoTask(kReadStage, kind, std::move(target), std::move(descriptor))
    {
    }
    const QvChar* name() const override;

protected:
    bool _targetReady() const override;
    void _driveTarget() override;
};

class WriteTask final : public DeviceIoTask
{
public:
    WriteTask(int32 kind, std::weak_ptr<IDeviceDriver> target, std::shared_ptr<device::IDeviceDescriptor> descriptor)
        : DeviceIoTask(kWriteStage, kind, std::move(target), std::move(descriptor))
    {
    }
    const QvChar* name() const override;

protected:
    bool _targetReady() const override;
    void _driveTarget() override;
};

class PushTask final : public AbstractIoTask
{
public:
    explicit PushTask(std::weak_ptr<IPushDriver> target) : AbstractIoTask(kPushStage, kPushKind), _target(std::move(target)) {}
    const QvChar* name() const override { return u"PushTask"; }

protected:
    bool _targetReady() const override;
    void _driveTarget() override;

private:
    std::weak_ptr<IPushDriver> _target;
};

// Copies its target's session id and priority when it is made.
class PullTask final : public AbstractIoTask
{
public:
    PullTask(int32 kind, const std::shared_ptr<IPullDriver>& target);
    const QvChar* name() const override;
    int64 sessionId() const override { return _sessionId; }
    int32 priority() const override { return _priority; }

protected:
    bool _targetReady() const override;
    void _driveTarget() override;

private:
    std::weak_ptr<IPullDriver> _target;
    int64 _sessionId;
    int32 _priority;
};

// A notify task (kind 3) of the read or write stage carrying a descriptor.
class NotifyIoTask : public AbstractIoTask
{
public:
    NotifyIoTask(int32 stage, std::shared_ptr<device::IDeviceDescriptor> descriptor)
        : AbstractIoTask(stage, kNotifyTask), _descriptor(std::move(descriptor))
    {
    }
    std::shared_ptr<device::IDeviceDescriptor> descriptor() const override { return _descriptor; }

protected:
    bool _targetReady() const override { return false; }
    void _driveTarget() override {}

private:
    std::shared_ptr<device::IDeviceDescriptor> _descriptor;
};

class NotifyReadTask final : public NotifyIoTask
{
public:
    explicit NotifyReadTask(std::shared_ptr<device::IDeviceDescriptor> descriptor)
        : NotifyIoTask(kReadStage, std::move(descriptor))
    {
    }
    const QvChar* name() const override { return u"NotifyReadTask"; }
};

class NotifyWriteTask final : public NotifyIoTask
{
public:
    explicit NotifyWriteTask(std::shared_ptr<device::IDeviceDescriptor> descriptor)
        : NotifyIoTask(kWriteStage, std::move(descriptor))
    {
    }
    const QvChar* name() const override { return u"NotifyWriteTask"; }
};

} // namespace comm::io::schedule
