#pragma once
// A task due at a platform time (microseconds), optionally periodic.

#include "comm/schedule/task/ITask.h"

namespace comm::schedule::task {

class ITimedTask : public ITask
{
public:
    enum PeriodMode : int32 { kFixedDelay = 1, kFixedRate = 2 };

    ITimedTask* asTimedTask() final { return this; }
    const ITimedTask* asTimedTask() const final { return this; }

    virtual int32 actionType() const = 0;
    virtual int64 time() const = 0;
    virtual void setTime(int64 time) = 0;
    // Microseconds; 0 runs once.
    virtual int64 period() const = 0;
    // kFixedRate, or any other value for a fixed delay.
    virtual int32 periodMode() const = 0;
    virtual void setPeriod(int64 period, int32 mode) = 0;
};

} // namespace comm::schedule::task
