#pragma once
// The side through which a driver runs a scheduler: run it for a time, ask when
// it wants to run next, give it the notifiable that wakes the driver.

#include <memory>

#include "comm/notify/INotifiable.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::schedule {

class IScheduler
{
public:
    virtual ~IScheduler() = default;
    virtual int32 run(int64 now) = 0;
    // Platform time of the next run; 0 for none.
    virtual int64 nextRun(int64 now) = 0;
    // 2002 for an empty notifiable, 2009 when one is set already; else 2000.
    virtual int32 setNotifiable(std::shared_ptr<notify::INotifiable> notifiable) = 0;
};

} // namespace comm::schedule
