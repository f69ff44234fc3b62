#pragma once
// The owner side of JTimeoutTask: onTimeoutTask is the task's run, handleTimeout
// what the owner does when its time-out has passed.

namespace sockets::jscheduler {

class ITimeoutListener
{
public:
    virtual ~ITimeoutListener() = default;
    virtual void onTimeoutTask() = 0;
    virtual void handleTimeout() = 0;
};

} // namespace sockets::jscheduler
