#pragma once
// An io task (category 2): a stage picks its stage schedule, a kind what the
// schedule does with it. Read and write tasks name a device descriptor, pull
// tasks a session and a priority (1 to 10).

#include <memory>

#include "comm/schedule/task/ITask.h"
#include "comm/stack/IDeviceDescriptor.h"

namespace comm::io::schedule {

enum IoStage : int32 { kReadStage = 0, kPushStage = 1, kPullStage = 2, kWriteStage = 3 };
enum DeviceTaskKind : int32 { kDriveTask = 0, kMonitorTask = 1, kUnmonitorTask = 2, kNotifyTask = 3 };
enum PullTaskKind : int32 { kQueuePull = 0, kMonitorSession = 1, kUnmonitorSession = 2, kPlainPull = 3 };
constexpr int32 kPushKind = 0;
constexpr int64 kDefaultSession = 0;

class IIoTask : public comm::schedule::task::ITask
{
public:
    virtual int32 stage() const = 0;
    virtual int32 kind() const = 0;
    // The device of a read or write task (empty for other stages).
    virtual std::shared_ptr<device::IDeviceDescriptor> descriptor() const = 0;
    // The session of a pull task.
    virtual int64 sessionId() const = 0;
    virtual int32 priority() const = 0;
};

} // namespace comm::io::schedule
