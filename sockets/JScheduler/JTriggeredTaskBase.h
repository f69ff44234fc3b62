#pragma once
// A scheduler task that runs when its trigger event is set: the trigger may be
// set from any thread, and the loop runs the task in its next triggered phase
// (IScheduler::addTriggeredTask). The run is left to the derived class.
//
// A thread other than the loop's sets the trigger through fire, which also
// ends the loop's wait, so the task runs now rather than after the loop's
// time-out. The loop hands its wake-up over when it registers the task; a
// fire before that (or on a loop without one) only sets the trigger.

#include <memory>
#include <mutex>

#include "runtime/Shared/Threads/QvEvent.h"
#include "sockets/JScheduler/ISchedulerTask.h"
#include "sockets/JScheduler/JLoopWakeUp.h"

namespace sockets::jscheduler {

class JTriggeredTaskBase : public ISchedulerTask
{
public:
    // The trigger is named (not in the kernel) and manual- or auto-reset.
    JTriggeredTaskBase(const QvChar* triggerName, bool manualReset);

    const std::shared_ptr<QvEvent>& getTrigger() const { return _trigger; }

    // Any thread: sets the trigger, then wakes the loop the task is registered
    // with; answers the trigger's set.
    QvResult fire();
    // The loop's thread, when it registers the task (JScheduler::addTriggeredTask).
    void setLoopWakeUp(std::weak_ptr<JLoopWakeUp> wakeUp);

private:
    std::shared_ptr<QvEvent> _trigger;
    std::mutex _wakeUpLock;
    // Weak: a task kept past its scheduler holds no descriptor open.
    std::weak_ptr<JLoopWakeUp> _wakeUp;
};

} // namespace sockets::jscheduler
