/*
 * Maps each StaticTag to a process-wide tag held in one function-local array, built on the first
 * call and indexed by the enum's value.
 */
#include "comm/logging/StaticTags.h"

#include <array>

namespace comm::logging {

namespace {

// The count follows from the last enumerator, so the array has one entry per enumerator only while
// ThreadLoopRunner stays last.
constexpr std::size_t kStaticTagCount = static_cast<std::size_t>(StaticTag::ThreadLoopRunner) + 1;

} // namespace

const LogTag& staticTag(StaticTag tag)
{
    // The entries must keep the enum's order: entry 2 is QueuesService because
    // StaticTag::QueuesService is 2.
    static const std::array<LogTag, kStaticTagCount> tags = {
        LogTag(u"ApplicationServicesFactory::"),
        LogTag(u"TaskScheduler::"),
        LogTag(u"QueuesService::"),
        LogTag(u"SchedulingService::"),
        LogTag(u"TimedSchedule::"),
        LogTag(u"IoSchedule::"),
        LogTag(u"ReadSchedule::"),
        LogTag(u"PushSchedule::"),
        LogTag(u"PullSchedule::"),
        LogTag(u"WriteSchedule::"),
        LogTag(u"TimedTaskSchedule::"),
        LogTag(u"CryptoFactory::"),
        LogTag(u"LogicalThreadPool::"),
        LogTag(u"CryptoHandle::"),
        LogTag(u"EnqueueTaskNotifiable::"),
        LogTag(u"PooledSchedulingProvider::"),
        LogTag(u"SharedQueueExchange::"),
        LogTag(u"PooledSchedulingCoordinator::"),
        LogTag(u"BoundSchedulingCoordinator::"),
        LogTag(u"ImmediateSchedulingCoordinator::"),
        LogTag(u"PacketFramer::"),
        LogTag(u"PacketUnframer::"),
        LogTag(u"QvThreadWrapper::"),
        LogTag(u"ThreadLoopRunner::"),
    };
    return tags[static_cast<std::size_t>(tag)];
}

} // namespace comm::logging
