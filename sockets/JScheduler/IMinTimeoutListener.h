#pragma once
// The owner side of JMinTimeoutTask. Its hook has a name of its own so that a
// class deriving from both JTimeoutHelper and JMinTimeoutHelper handles its two
// time-outs separately.

namespace sockets::jscheduler {

class IMinTimeoutListener
{
public:
    virtual ~IMinTimeoutListener() = default;
    virtual void onTimeoutTask() = 0;
    virtual void handleMinTimeout() = 0;
};

} // namespace sockets::jscheduler
