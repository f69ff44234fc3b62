#pragma once
// A scheduler task for IScheduler::schedulePeriodic: its run calls the owner's
// onPeriod while an owner is set. The owner clears itself (setOwner(nullptr))
// or removes the task before it goes away.

#include "sockets/JScheduler/IPeriodListener.h"
#include "sockets/JScheduler/ISchedulerTask.h"

namespace sockets::jscheduler {

class JPeriodicTask final : public ISchedulerTask
{
public:
    explicit JPeriodicTask(IPeriodListener* owner) : _owner(owner) {}

    void run(IScheduler& scheduler) override;
    void setOwner(IPeriodListener* owner) { _owner = owner; }

private:
    IPeriodListener* _owner;
};

} // namespace sockets::jscheduler
