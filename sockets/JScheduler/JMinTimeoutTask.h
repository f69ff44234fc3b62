#pragma once
// The one-shot scheduler task of a JMinTimeoutHelper: its run calls the owner's
// onTimeoutTask while an owner is set (cleared when the time-out is cancelled).

#include "sockets/JScheduler/IMinTimeoutListener.h"
#include "sockets/JScheduler/ISchedulerTask.h"

namespace sockets::jscheduler {

class JMinTimeoutTask final : public ISchedulerTask
{
public:
    explicit JMinTimeoutTask(IMinTimeoutListener* owner) : _owner(owner) {}

    void run(IScheduler& scheduler) override;
    void setOwner(IMinTimeoutListener* owner) { _owner = owner; }

private:
    IMinTimeoutListener* _owner;
};

} // namespace sockets::jscheduler
