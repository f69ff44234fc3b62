#pragma once
// A device policy for tests: the devices the test marks ready are selected;
// monitor, unmonitor and notify requests are recorded. Never waits.

#include <memory>
#include <set>
#include <vector>

#include "comm/io/schedule/IDevicePolicy.h"

namespace qvtest {

class ScriptedDevicePolicy : public comm::io::schedule::IDevicePolicy
{
public:
    using Descriptor = std::shared_ptr<comm::io::device::IDeviceDescriptor>;

    void wait(uint32) override {}
    int32 monitor(const Descriptor& descriptor) override;
    int32 unmonitor(const Descriptor& descriptor) override;
    int32 notify(const Descriptor& descriptor) override;
    int32 selectTasks(const comm::io::schedule::DriveMap& drives, comm::io::schedule::IoTaskQueue& runQueue) override;

    bool isMonitored(const Descriptor& descriptor) const { return monitored.count(descriptor) != 0; }

    // Every monitored device counts as ready while set.
    bool allReady = false;
    std::set<Descriptor> ready;
    std::set<Descriptor> monitored;
    std::vector<Descriptor> notified;
    int32 monitors = 0;
    int32 unmonitors = 0;
};

} // namespace qvtest
