/*
 * Tracks known socket devices weakly by descriptor, sets or clears their sockets' listeners on the
 * scheduler, and collects descriptors marked readable or writable into two sets that each wait
 * empties into its caller's list. The listeners call the mark methods during runOnce; marks made
 * elsewhere stay in the sets until the next wait of that direction.
 */
#include "comm/io/socket/JSchedulerAdapter.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::socket {

JSchedulerAdapter::JSchedulerAdapter(std::shared_ptr<sockets::jscheduler::IScheduler> scheduler)
    : _scheduler(std::move(scheduler))
{
}

int32 JSchedulerAdapter::addDevice(const SocketDevicePtr& device)
{
    if (!_scheduler)
        return QvError::eNotReady;
    if (!device || !device->socket() || !device->descriptor())
        return QvError::eNullPointer;
    std::lock_guard guard(_lock);
    // A second device under an equal descriptor replaces the first.
    _devices[device->descriptor()] = device;
    return QvError::eNoError;
}

void JSchedulerAdapter::removeDevice(const SocketDevicePtr& device)
{
    if (device)
        removeSocket(device->descriptor(), device->socket());
}

void JSchedulerAdapter::removeSocket(const device::DescriptorPtr& descriptor,
                                     const std::shared_ptr<sockets::jscheduler::JSocket>& socket)
{
    if (!descriptor)
        return;
    // The listener is cleared outside the lock; without a socket the device stays known and only
    // its readiness is forgotten.
    if (socket && _scheduler)
        _scheduler->setSocketListener(socket, 0, nullptr);
    std::lock_guard guard(_lock);
    if (socket)
        _devices.erase(descriptor);
    const auto named = [&](const device::DescriptorPtr& each) { return each->equals(*descriptor); };
    std::erase_if(_readable, named);
    std::erase_if(_writable, named);
}

bool JSchedulerAdapter::knows(const device::DescriptorPtr& descriptor) const
{
    std::lock_guard guard(_lock);
    // An entry counts even after its device is gone: the weak pointer is not checked here.
    return _devices.count(descriptor) != 0;
}

void JSchedulerAdapter::markReadable(const device::DescriptorPtr& descriptor)
{
    if (!descriptor)
        return;
    std::lock_guard guard(_lock);
    _addReady(_readable, descriptor);
}

void JSchedulerAdapter::markWritable(const device::DescriptorPtr& descriptor)
{
    if (!descriptor)
        return;
    std::lock_guard guard(_lock);
    _addReady(_writable, descriptor);
}

void JSchedulerAdapter::_addReady(ReadySet& readySet, const device::DescriptorPtr& descriptor)
{
    const auto named = [&](const device::DescriptorPtr& each) { return each->equals(*descriptor); };
    // A linear scan by equals: marking the same device twice keeps one entry.
    if (std::none_of(readySet.begin(), readySet.end(), named))
        readySet.push_back(descriptor);
}

int32 JSchedulerAdapter::monitor(const Descriptors& devices, uint32 mask)
{
    int32 first = QvError::eNoError;
    for (const auto& descriptor : devices)
    {
        // Looked up one at a time: the lock is never held while the scheduler is called.
        const SocketDevicePtr device = _knownDevice(descriptor);
        // Unknown, destroyed or unconnected devices are skipped without a failure.
        if (!device || !device->socket())
            continue;
        // Mask 0 clears the listener as well as the watch.
        const int32 result =
            _scheduler->setSocketListener(device->socket(), mask, mask ? device->socketListener() : nullptr).getCode();
        if (qvFailed(result) && !qvFailed(first))
            first = result;
    }
    return first;
}

SocketDevicePtr JSchedulerAdapter::_knownDevice(const device::DescriptorPtr& descriptor) const
{
    if (!descriptor)
        return nullptr;
    std::lock_guard guard(_lock);
    const auto found = _devices.find(descriptor);
    return found != _devices.end() ? found->second.lock() : nullptr;
}

int32 JSchedulerAdapter::waitReadable(const Descriptors& devices, uint32 waitMs, Descriptors& ready)
{
    return _wait(devices, waitMs, kReadMask, _readable, ready);
}

int32 JSchedulerAdapter::waitWritable(const Descriptors& devices, uint32 waitMs, Descriptors& ready)
{
    return _wait(devices, waitMs, kWriteMask, _writable, ready);
}

int32 JSchedulerAdapter::_wait(const Descriptors& devices, uint32 waitMs, uint32 mask, ReadySet& readySet,
                               Descriptors& ready)
{
    if (!_scheduler)
        return QvError::eNotReady;
    const int32 watched = monitor(devices, mask);
    // Listener calls made during this run land in readySet under the lock.
    _scheduler->runOnce(waitMs);
    {
        std::lock_guard guard(_lock);
        // Everything in the set is handed over, including devices not in the list;
        // JInetDevicePolicy keeps only the monitored ones.
        ready.insert(ready.end(), readySet.begin(), readySet.end());
        readySet.clear();
    }
    const int32 unwatched = monitor(devices, 0);
    // A watch failure wins over an unwatch failure; both are attempted either way.
    return qvFailed(watched) ? watched : unwatched;
}

} // namespace comm::io::socket
