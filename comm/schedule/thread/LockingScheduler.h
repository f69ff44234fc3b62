#pragma once
// A scheduler seen through an adaptor (2021 from run and setNotifiable without
// one), and the variant that holds a lockable around every call.

#include <memory>

#include "comm/notify/INotifiable.h"
#include "comm/schedule/IScheduler.h"
#include "comm/thread/ILockable.h"

namespace comm::schedule {

class SchedulerAdaptor : public IScheduler, public notify::INotifiable
{
public:
    explicit SchedulerAdaptor(std::shared_ptr<IScheduler> scheduler) : _scheduler(std::move(scheduler)) {}

    int32 run(int64 now) override;
    int64 nextRun(int64 now) override;
    int32 setNotifiable(std::shared_ptr<notify::INotifiable> notifiable) override;
    // Wakes the wrapped scheduler's driver, when it can be woken.
    void notify() override;

protected:
    std::shared_ptr<IScheduler> _scheduler;
};

class LockingScheduler : public SchedulerAdaptor
{
public:
    LockingScheduler(std::shared_ptr<IScheduler> scheduler, std::shared_ptr<comm::thread::ILockable> lockable)
        : SchedulerAdaptor(std::move(scheduler)), _lockable(std::move(lockable))
    {
    }

    int32 run(int64 now) override;
    int64 nextRun(int64 now) override;
    int32 setNotifiable(std::shared_ptr<notify::INotifiable> notifiable) override;
    void notify() override;

protected:
    std::shared_ptr<comm::thread::ILockable> _lockable;
};

} // namespace comm::schedule
