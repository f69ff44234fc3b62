/*
 * Sets the shared trigger event and wakes the loop, from whichever thread fires.
 */
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jscheduler {

JTriggeredTaskBase::JTriggeredTaskBase(const QvChar* triggerName, bool manualReset)
    : _trigger(std::make_shared<QvEvent>(triggerName, manualReset ? 1 : 0))
{
}

QvResult JTriggeredTaskBase::fire()
{
    // The trigger is set before the wake-up, so the woken loop already finds it set.
    const QvResult set = _trigger->set();
    std::shared_ptr<JLoopWakeUp> wakeUp;
    {
        // The lock only guards copying the weak pointer; wake runs outside it.
        const std::lock_guard guard(_wakeUpLock);
        wakeUp = _wakeUp.lock();
    }
    if (wakeUp) wakeUp->wake();
    return set;
}

void JTriggeredTaskBase::setLoopWakeUp(std::weak_ptr<JLoopWakeUp> wakeUp)
{
    const std::lock_guard guard(_wakeUpLock);
    _wakeUp = std::move(wakeUp);
}

} // namespace sockets::jscheduler
