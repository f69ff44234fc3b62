#pragma once
// The device policy of devices that report their own readiness (the
// asynchronous io kind): a notify task marks its descriptor ready, a wait
// returns at once while a descriptor is marked, and the selection hands the
// schedule the drive tasks of the marked descriptors. Used on the io thread only.

#include <memory>
#include <vector>

#include "comm/io/schedule/IDevicePolicy.h"

namespace comm::io::schedule {

class NotifiedDevicePolicy final : public IDevicePolicy
{
public:
    // Returns at once while a descriptor is marked, else sleeps ms: nothing but
    // a notify on this thread can make a device ready.
    void wait(uint32 ms) override;
    // 2002 without a descriptor; 2000.
    int32 monitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) override;
    // Forgets the descriptor's mark; 2000.
    int32 unmonitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) override;
    // 2002 without a descriptor; else marked ready, 2000.
    int32 notify(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) override;
    // Appends the drive tasks of the marked descriptors and clears their marks;
    // a marked descriptor without a drive task stays marked. 2000.
    int32 selectTasks(const DriveMap& drives, IoTaskQueue& runQueue) override;

    std::size_t markedCount() const { return _marked.size(); }

private:
    // The very descriptor objects the schedule keys its drive tasks by.
    std::vector<std::shared_ptr<device::IDeviceDescriptor>> _marked;
};

} // namespace comm::io::schedule
