#pragma once
// The process-wide tags of the platform's classes that exist once per process.
// Each is made on first use, so that a tag may be used during static
// initialisation, and lives until exit.

#include "comm/logging/SimpleTag.h"

namespace comm::logging {

enum class StaticTag : int32
{
    ApplicationServicesFactory,
    TaskScheduler,
    QueuesService,
    SchedulingService,
    TimedSchedule,
    IoSchedule,
    ReadSchedule,
    PushSchedule,
    PullSchedule,
    WriteSchedule,
    TimedTaskSchedule,
    CryptoFactory,
    LogicalThreadPool,
    CryptoHandle,
    EnqueueTaskNotifiable,
    PooledSchedulingProvider,
    SharedQueueExchange,
    PooledSchedulingCoordinator,
    BoundSchedulingCoordinator,
    ImmediateSchedulingCoordinator,
    PacketFramer,
    PacketUnframer,
    QvThreadWrapper,
    ThreadLoopRunner,
};

// The tag whose text is the class name followed by "::".
const LogTag& staticTag(StaticTag tag);

} // namespace comm::logging
