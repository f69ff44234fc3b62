#pragma once
// The one-shot scheduler task of a JTimeoutHelper: its run calls the owner's
// onTimeoutTask while an owner is set (cleared when the time-out is cancelled).

#include "sockets/JScheduler/ISchedulerTask.h"
#include "sockets/JScheduler/ITimeoutListener.h"

namespace sockets::jscheduler {

class JTimeoutTask final : public ISchedulerTask
{
public:
    explicit JTimeoutTask(ITimeoutListener* owner) : _owner(owner) {}

    void run(IScheduler& scheduler) override;
    void setOwner(ITimeoutListener* owner) { _owner = owner; }

private:
    ITimeoutListener* _owner;
};

} // namespace sockets::jscheduler
