#pragma once
// A scheduler task that runs when its trigger event is set: the trigger may be
// set from any thread, and the loop runs the task in its next triggered phase
// (IScheduler::addTriggeredTask). The run is left to the derived class.

#include <memory>

#include "runtime/Shared/Threads/QvEvent.h"
#include "sockets/JScheduler/ISchedulerTask.h"

namespace sockets::jscheduler {

class JTriggeredTaskBase : public ISchedulerTask
{
public:
    // The trigger is named (not in the kernel) and manual- or auto-reset.
    JTriggeredTaskBase(const QvChar* triggerName, bool manualReset);

    const std::shared_ptr<QvEvent>& getTrigger() const { return _trigger; }

private:
    std::shared_ptr<QvEvent> _trigger;
};

} // namespace sockets::jscheduler
