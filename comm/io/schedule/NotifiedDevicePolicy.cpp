/*
 * Keeps a list of descriptors marked ready by notify. wait sleeps only when none is marked, and
 * selection turns marks into drive tasks for the schedule to run.
 */
#include "comm/io/schedule/NotifiedDevicePolicy.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::schedule {

void NotifiedDevicePolicy::wait(uint32 ms)
{
    // A zero wait returns at once even with nothing marked.
    if (_marked.empty() && ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int32 NotifiedDevicePolicy::monitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor)
{
    return descriptor ? QvError::eNoError : QvError::eNullPointer;
}

int32 NotifiedDevicePolicy::unmonitor(const std::shared_ptr<device::IDeviceDescriptor>& descriptor)
{
    // Forgetting an unmarked or null descriptor still returns eNoError.
    std::erase(_marked, descriptor);
    return QvError::eNoError;
}

int32 NotifiedDevicePolicy::notify(const std::shared_ptr<device::IDeviceDescriptor>& descriptor)
{
    if (!descriptor)
        return QvError::eNullPointer;
    // A descriptor notified twice is marked only once.
    if (std::find(_marked.begin(), _marked.end(), descriptor) == _marked.end())
        _marked.push_back(descriptor);
    return QvError::eNoError;
}

int32 NotifiedDevicePolicy::selectTasks(const DriveMap& drives, IoTaskQueue& runQueue)
{
    std::erase_if(_marked, [&](const std::shared_ptr<device::IDeviceDescriptor>& marked) {
        const auto drive = drives.find(marked);
        // The mark is kept, so a notify that arrives before its drive task is added still selects
        // that task later.
        if (drive == drives.end())
            return false;
        runQueue.push_back(drive->second);
        return true;
    });
    return QvError::eNoError;
}

} // namespace comm::io::schedule
