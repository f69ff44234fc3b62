#pragma once
// Lets the io schedules wait for socket readiness on the socket library's
// scheduler. A wait registers the listed devices' sockets, runs the scheduler
// once, and hands back the descriptors their listeners marked ready meanwhile;
// the ready sets are emptied by every wait. The io thread waits; a device may
// be removed from another thread (closed where its owner ends it), so one lock
// guards the known devices and the ready sets. It is never held while the
// scheduler is called.

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "comm/io/device/DescriptorKey.h"
#include "comm/io/socket/ISocketDevice.h"
#include "sockets/JScheduler/IScheduler.h"

namespace comm::io::socket {

using Descriptors = std::vector<device::DescriptorPtr>;

class JSchedulerAdapter
{
public:
    // Read and error readiness; write and error readiness.
    static constexpr uint32 kReadMask = 6;
    static constexpr uint32 kWriteMask = 5;

    explicit JSchedulerAdapter(std::shared_ptr<sockets::jscheduler::IScheduler> scheduler);
    JSchedulerAdapter(const JSchedulerAdapter&) = delete;
    JSchedulerAdapter& operator=(const JSchedulerAdapter&) = delete;

    const std::shared_ptr<sockets::jscheduler::IScheduler>& getScheduler() const { return _scheduler; }

    // 2031 without a scheduler; 2002 without a device, its socket or its descriptor.
    int32 addDevice(const SocketDevicePtr& device);
    // Unwatches the device's socket and forgets it and its readiness.
    void removeDevice(const SocketDevicePtr& device);
    // The same by the device's descriptor and socket (for a device being destroyed).
    void removeSocket(const device::DescriptorPtr& descriptor, const std::shared_ptr<sockets::jscheduler::JSocket>& socket);
    void markReadable(const device::DescriptorPtr& descriptor);
    void markWritable(const device::DescriptorPtr& descriptor);
    // 2031 without a scheduler; else the descriptors found ready after one run of
    // at most waitMs.
    int32 waitReadable(const Descriptors& devices, uint32 waitMs, Descriptors& ready);
    int32 waitWritable(const Descriptors& devices, uint32 waitMs, Descriptors& ready);
    // Watches the listed known devices' sockets with the mask (0 unwatches); every
    // one is tried, the first failure answered.
    int32 monitor(const Descriptors& devices, uint32 mask);

    bool knows(const device::DescriptorPtr& descriptor) const;

private:
    // Distinct by what the descriptors name. The devices ready in one wait are few: a vector keeps its
    // storage from wait to wait, where a hash set allocates a node for every mark.
    using ReadySet = Descriptors;

    // Adds the descriptor unless one naming the same device is there; under _lock.
    static void _addReady(ReadySet& readySet, const device::DescriptorPtr& descriptor);
    // The live device known by the descriptor, else null.
    SocketDevicePtr _knownDevice(const device::DescriptorPtr& descriptor) const;
    int32 _wait(const Descriptors& devices, uint32 waitMs, uint32 mask, ReadySet& readySet, Descriptors& ready);

    std::shared_ptr<sockets::jscheduler::IScheduler> _scheduler;
    mutable std::mutex _lock;
    // Guarded by _lock, as are the ready sets. Weak: a device holds this adapter, so a strong entry would keep a device
    // that was never closed, and the adapter with it, alive for ever.
    std::unordered_map<device::DescriptorPtr, std::weak_ptr<ISocketDevice>, device::DescriptorKeyHash,
                       device::DescriptorKeyEqual>
        _devices;
    ReadySet _readable;
    ReadySet _writable;
};

} // namespace comm::io::socket
