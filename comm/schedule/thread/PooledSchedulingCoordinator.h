#pragma once
// Hands each due iteration of the schedulable to an executor as a single run;
// while one is in flight nothing more is due.

#include <memory>

#include "comm/schedule/thread/SchedulingCoordinator.h"
#include "comm/thread/SingleIteration.h"

namespace comm::schedule::thread {

// Runs a schedulable at a fixed time, or now when that time is 0.
class SchedulerRunnable final : public comm::thread::IRunnable
{
public:
    explicit SchedulerRunnable(std::shared_ptr<IScheduler> schedulable, int64 fixedTime = 0)
        : _schedulable(std::move(schedulable)), _fixedTime(fixedTime)
    {
    }
    int32 run() override;

private:
    std::shared_ptr<IScheduler> _schedulable;
    int64 _fixedTime;
};

class PooledSchedulingCoordinator final : public SchedulingCoordinator
{
public:
    PooledSchedulingCoordinator(std::shared_ptr<IScheduler> schedulable, std::shared_ptr<comm::thread::IExecutor> host);

    int32 run(int64 now) override;

protected:
    int32 prepare() override;
    int32 release() override;
    int64 nextRun(int64 now) override;
    bool isStopped() const override;
    bool runsOnCallingThread() const override;

private:
    bool _inFlight() const;

    std::shared_ptr<SchedulerRunnable> _runnable;
    std::shared_ptr<comm::thread::SingleIteration> _iteration;
};

} // namespace comm::schedule::thread
