#pragma once
// What the pooled scheduling provider hands a logical thread as its scheduler
// thread: it starts, stops and joins the scheduling coordinator that drives the
// thread's scheduler, and wakes the driving thread (the shared wait coordinator
// or the thread's own loop iteration) through the waker. A notification marks
// the scheduler due at the coordinator's next look.

#include <atomic>
#include <memory>

#include "comm/schedule/thread/ICoordinatorTarget.h"
#include "comm/schedule/thread/SchedulingCoordinator.h"
#include "comm/thread/IJoinable.h"

namespace comm::schedule::thread {

class PooledSchedulerHandle final : public comm::thread::IJoinable, public ICoordinatorTarget
{
public:
    PooledSchedulerHandle(std::shared_ptr<SchedulingCoordinator> coordinator,
                          std::shared_ptr<notify::INotifiable> waker)
        : _coordinator(std::move(coordinator)), _waker(std::move(waker))
    {
    }
    PooledSchedulerHandle(const PooledSchedulerHandle&) = delete;
    PooledSchedulerHandle& operator=(const PooledSchedulerHandle&) = delete;

    // The coordinator's start, then a wake; 2021 without a coordinator.
    int32 start() override;
    // The coordinator's stop (2000 without one), then a wake.
    int32 stop() override;
    // Wakes, then the coordinator's join; 2021 without a coordinator.
    int32 join(int32 timeoutMs) override;

    void notify() override;
    void wake() override;
    bool takePending() override { return _pending.exchange(false); }

private:
    const std::shared_ptr<SchedulingCoordinator> _coordinator;
    const std::shared_ptr<notify::INotifiable> _waker;
    std::atomic<bool> _pending{true};
};

} // namespace comm::schedule::thread
