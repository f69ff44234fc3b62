#pragma once
// The read and write schedules' device policies over the scheduler adapter: a
// wait asks the adapter which monitored devices became readable (or writable),
// and the selection hands the schedule the drive tasks of those devices.

#include <memory>
#include <vector>

#include "comm/io/schedule/IDevicePolicy.h"
#include "comm/io/socket/JSchedulerAdapter.h"

namespace comm::io::socket {

class JInetDevicePolicy : public schedule::IDevicePolicy
{
public:
    enum Direction : int32 { kRead = 0, kWrite = 1 };

    JInetDevicePolicy(Direction direction, std::shared_ptr<JSchedulerAdapter> adapter);

    // Nothing without an adapter or a monitored device; else one adapter wait.
    void wait(uint32 ms) override;
    // 2005 for a descriptor that is not a device descriptor.
    int32 monitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) override;
    int32 unmonitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) override;
    // Marks the device ready, so that the next wait hands it back.
    int32 notify(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) override;
    // 2021 without an adapter; appends the drive tasks of the monitored devices
    // found ready by the last wait; a ready device without a drive task stays ready.
    int32 selectTasks(const schedule::DriveMap& drives, schedule::IoTaskQueue& runQueue) override;

    std::size_t monitoredCount() const { return _monitored.size(); }
    const Descriptors& monitored() const { return _monitored; }
    // The devices found ready whose drive task is not there yet.
    const Descriptors& readyWithoutDrive() const { return _ready; }

private:
    int32 _markReady(const device::DescriptorPtr& descriptor);

    const Direction _direction;
    std::shared_ptr<JSchedulerAdapter> _adapter;
    // The very descriptor objects the schedule monitors: drive tasks are found by them.
    Descriptors _monitored;
    Descriptors _ready;
    Descriptors _waiting;   // selectTasks' scratch list, empty between passes
};

class JInetReadPolicy final : public JInetDevicePolicy
{
public:
    explicit JInetReadPolicy(std::shared_ptr<JSchedulerAdapter> adapter) : JInetDevicePolicy(kRead, std::move(adapter)) {}
};

class JInetWritePolicy final : public JInetDevicePolicy
{
public:
    explicit JInetWritePolicy(std::shared_ptr<JSchedulerAdapter> adapter)
        : JInetDevicePolicy(kWrite, std::move(adapter))
    {
    }
};

} // namespace comm::io::socket
