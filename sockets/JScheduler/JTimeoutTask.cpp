/*
 * Calls back only while the owning helper has not let it go.
 */
#include "sockets/JScheduler/JTimeoutTask.h"

namespace sockets::jscheduler {

void JTimeoutTask::run(IScheduler&)
{
    if (_owner != nullptr) _owner->onTimeoutTask();
}

} // namespace sockets::jscheduler
