/*
 * Arms a one-shot task on the scheduler. The task holds a pointer back to this helper, and
 * setOwner(nullptr) cuts that link whenever the task is replaced, cancelled or the helper is
 * destroyed. When the task fires it reaches onTimeoutTask, which forgets it before calling
 * handleMinTimeout.
 */
#include "sockets/JScheduler/JMinTimeoutHelper.h"

#include <algorithm>
#include <limits>

#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jscheduler {

JMinTimeoutHelper::~JMinTimeoutHelper()
{
    cancelTimeout();
}

void JMinTimeoutHelper::startTimeout(IScheduler& scheduler, uint32 ms)
{
    _scheduler = &scheduler;
    _timeoutMs = ms;
    // The deadline takes an int32, so ms above its range is clamped: 4294967295 becomes
    // 2147483647, while the task itself is still scheduled with the full ms.
    _deadline.reset(static_cast<int32>(std::min<uint32>(ms, std::numeric_limits<int32>::max())));
    // The old task is cut off rather than removed, so if it fires it reaches no helper.
    if (_pendingTask) _pendingTask->setOwner(nullptr);
    _pendingTask = std::make_shared<JMinTimeoutTask>(this);
    scheduler.scheduleTask(_pendingTask, ms);
}

void JMinTimeoutHelper::cancelTimeout()
{
    if (!_pendingTask) return;
    // Moving clears _pendingTask, so isTimeoutPending is already false during removeTask.
    // _scheduler is set because a task exists only after startTimeout.
    const std::shared_ptr<JMinTimeoutTask> task = std::move(_pendingTask);
    task->setOwner(nullptr);
    _scheduler->removeTask(task);
}

void JMinTimeoutHelper::restartTimeout(uint32 ms)
{
    cancelTimeout();
    if (_scheduler != nullptr) startTimeout(*_scheduler, ms);
}

void JMinTimeoutHelper::onTimeoutTask()
{
    // The reference is dropped before the handler runs, so the handler can start a new time-out
    // and sees isTimeoutPending as false.
    _pendingTask.reset();
    handleMinTimeout();
}

} // namespace sockets::jscheduler
