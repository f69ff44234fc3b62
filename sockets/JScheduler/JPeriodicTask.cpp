/*
 * Forwards each periodic firing to the owner's onPeriod, unless cleared.
 */
#include "sockets/JScheduler/JPeriodicTask.h"

namespace sockets::jscheduler {

void JPeriodicTask::run(IScheduler&)
{
    if (_owner != nullptr) _owner->onPeriod();
}

} // namespace sockets::jscheduler
