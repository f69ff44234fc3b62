/*
 * Each start replaces the pending JTimeoutTask; a replaced or withdrawn task has its owner
 * cleared, so it can no longer reach the helper.
 */
#include "sockets/JScheduler/JTimeoutHelper.h"

#include <algorithm>
#include <limits>

#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jscheduler {

JTimeoutHelper::~JTimeoutHelper()
{
    cancelTimeout();
}

void JTimeoutHelper::startTimeout(IScheduler& scheduler, uint32 ms)
{
    _scheduler = &scheduler;
    // The deadline takes an int32, so ms is capped: 4294967295 becomes 2147483647, while the
    // scheduler still gets the uncapped ms.
    _deadline.reset(static_cast<int32>(std::min<uint32>(ms, std::numeric_limits<int32>::max())));
    // A task left pending would otherwise fire this helper's time-out early.
    if (_pendingTask) _pendingTask->setOwner(nullptr);
    _pendingTask = std::make_shared<JTimeoutTask>(this);
    scheduler.scheduleTask(_pendingTask, ms);
}

void JTimeoutHelper::cancelTimeout()
{
    if (!_pendingTask) return;
    // Moved out first, so that _pendingTask is already null whatever removeTask does.
    const std::shared_ptr<JTimeoutTask> task = std::move(_pendingTask);
    task->setOwner(nullptr);
    _scheduler->removeTask(task);
}

void JTimeoutHelper::onTimeoutTask()
{
    // Dropped before handleTimeout, so handleTimeout may start a new time-out, and a later cancel
    // does not touch the task that just ran.
    _pendingTask.reset();
    handleTimeout();
}

} // namespace sockets::jscheduler
