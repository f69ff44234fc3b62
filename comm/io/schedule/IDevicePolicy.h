#pragma once
// How a read or write schedule watches its devices: the io layer's policies
// monitor descriptors, wait for readiness and pick the drive tasks of the
// devices that are ready.

#include <deque>
#include <memory>
#include <unordered_map>

#include "comm/io/schedule/IIoTask.h"

namespace comm::io::schedule {

using IoTaskQueue = std::deque<std::shared_ptr<IIoTask>>;
using DriveMap = std::unordered_map<std::shared_ptr<device::IDeviceDescriptor>, std::shared_ptr<IIoTask>>;

class IDevicePolicy
{
public:
    virtual ~IDevicePolicy() = default;
    // Blocks up to ms for device readiness.
    virtual void wait(uint32 ms) = 0;
    virtual int32 monitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) = 0;
    virtual int32 unmonitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) = 0;
    virtual int32 notify(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) = 0;
    // Appends the drive tasks of the ready descriptors to runQueue.
    virtual int32 selectTasks(const DriveMap& drives, IoTaskQueue& runQueue) = 0;
};

} // namespace comm::io::schedule
