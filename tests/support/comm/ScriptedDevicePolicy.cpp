/*
 * Records the policy calls a scheduler makes and selects tasks from the test's ready set. monitor
 * and unmonitor keep `monitored` current and count each call, and notify appends every descriptor,
 * duplicates included.
 */
#include "tests/support/comm/ScriptedDevicePolicy.h"

namespace qvtest {

int32 ScriptedDevicePolicy::monitor(const Descriptor& descriptor)
{
    ++monitors;
    monitored.insert(descriptor);
    return 2000;
}

int32 ScriptedDevicePolicy::unmonitor(const Descriptor& descriptor)
{
    ++unmonitors;
    monitored.erase(descriptor);
    return 2000;
}

int32 ScriptedDevicePolicy::notify(const Descriptor& descriptor)
{
    notified.push_back(descriptor);
    return 2000;
}

int32 ScriptedDevicePolicy::selectTasks(const comm::io::schedule::DriveMap& drives,
                                        comm::io::schedule::IoTaskQueue& runQueue)
{
    for (const auto& [descriptor, task] : drives) {
        // Readiness is checked against the drive map alone, not against `monitored`, so a ready
        // descriptor is selected even if it was never monitored.
        if (allReady || ready.count(descriptor) != 0) runQueue.push_back(task);
    }
    return 2000;
}

} // namespace qvtest
