#pragma once
// The owner of a JPeriodicTask: onPeriod runs on the scheduler thread once per period.

namespace sockets::jscheduler {

class IPeriodListener
{
public:
    virtual ~IPeriodListener() = default;
    virtual void onPeriod() = 0;
};

} // namespace sockets::jscheduler
