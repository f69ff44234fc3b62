/*
 * Forwards the scheduler's firing to the owner's onTimeoutTask, unless cleared.
 */
#include "sockets/JScheduler/JMinTimeoutTask.h"

namespace sockets::jscheduler {

void JMinTimeoutTask::run(IScheduler&)
{
    if (_owner != nullptr) _owner->onTimeoutTask();
}

} // namespace sockets::jscheduler
