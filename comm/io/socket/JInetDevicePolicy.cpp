/*
 * Keeps one schedule's list of monitored devices and a carried-over ready list. A wait adds the
 * adapter's ready descriptors, and the selection turns each monitored ready one into its drive
 * task or keeps it for the next pass. Readiness reported by notify reaches the adapter's ready
 * set, not this list, so it shows up only after the following wait.
 */
#include "comm/io/socket/JInetDevicePolicy.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::socket {
namespace {

device::DescriptorPtr asDeviceDescriptor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor)
{
    // Null when the descriptor is not a device descriptor; monitor answers that with a bad
    // parameter, and notify passes the null on.
    return std::dynamic_pointer_cast<device::DeviceDescriptor>(descriptor);
}

} // namespace

JInetDevicePolicy::JInetDevicePolicy(Direction direction, std::shared_ptr<JSchedulerAdapter> adapter)
    : _direction(direction), _adapter(std::move(adapter))
{
}

void JInetDevicePolicy::wait(uint32 ms)
{
    if (!_adapter || _monitored.empty())
        return;
    if (_direction == kRead)
        _adapter->waitReadable(_monitored, ms, _ready);
    else
        _adapter->waitWritable(_monitored, ms, _ready);
}

int32 JInetDevicePolicy::monitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor)
{
    const device::DescriptorPtr device = asDeviceDescriptor(descriptor);
    if (!device)
        return QvError::eBadParameter;
    // Duplicates are found by pointer, so a second object naming the same device is kept as a
    // separate entry.
    if (std::find(_monitored.begin(), _monitored.end(), device) == _monitored.end())
        _monitored.push_back(device);
    return QvError::eNoError;
}

int32 JInetDevicePolicy::unmonitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor)
{
    const device::DescriptorPtr device = asDeviceDescriptor(descriptor);
    // The monitored list drops the very object; the ready list drops every entry naming the same
    // device, and drops nothing when the descriptor was not a device descriptor.
    std::erase(_monitored, device);
    std::erase_if(_ready, [&](const device::DescriptorPtr& ready) { return device && ready->equals(*device); });
    return QvError::eNoError;
}

int32 JInetDevicePolicy::notify(const std::shared_ptr<device::IDeviceDescriptor>& descriptor)
{
    return _markReady(asDeviceDescriptor(descriptor));
}

int32 JInetDevicePolicy::_markReady(const device::DescriptorPtr& descriptor)
{
    if (!_adapter)
        return QvError::ePreconditionFailed;
    if (!descriptor)
        return QvError::eBadParameter;
    if (_direction == kRead)
        _adapter->markReadable(descriptor);
    else
        _adapter->markWritable(descriptor);
    return QvError::eNoError;
}

int32 JInetDevicePolicy::selectTasks(const schedule::DriveMap& drives, schedule::IoTaskQueue& runQueue)
{
    if (!_adapter)
        return QvError::ePreconditionFailed;
    // A ready device whose drive task is not there yet stays ready: a readiness
    // marked by hand (a failed connect) would not come back from the socket.
    for (const auto& monitored : _monitored)
    {
        const bool ready = std::any_of(_ready.begin(), _ready.end(),
                                       [&](const device::DescriptorPtr& each) { return each->equals(*monitored); });
        if (!ready)
            continue;
        // Drive tasks are looked up by the monitored object itself; ready entries naming no
        // monitored device are dropped by the swap below.
        const auto drive = drives.find(monitored);
        if (drive != drives.end())
            runQueue.push_back(drive->second);
        else
            _waiting.push_back(monitored);
    }
    // Swapped, so that both lists keep their storage for the next passes.
    _ready.swap(_waiting);
    _waiting.clear();
    return QvError::eNoError;
}

} // namespace comm::io::socket
