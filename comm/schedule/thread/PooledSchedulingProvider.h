#pragma once
// Decides on which OS thread a logical thread's scheduler runs. Pooled
// schedulers share one loop thread, "PooledSchedulingProvider", driven by a
// wait coordinator; a bound scheduler gets a loop thread of its own on the
// execution provider's bound pool. The lock ("PooledSchedulingProvider::Lock")
// only guards the state and the members; coordinators are made and wired
// outside it.

#include <memory>

#include "comm/schedule/IScheduler.h"
#include "comm/schedule/thread/PooledSchedulerHandle.h"
#include "comm/schedule/thread/WaitCoordinator.h"
#include "comm/thread/IJoinable.h"
#include "comm/thread/IThreadContext.h"
#include "comm/thread/IdleConfig.h"
#include "comm/thread/IdleStats.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/StartableState.h"
#include "comm/thread/ThreadPoolProvider.h"

namespace comm::schedule::thread {

class PooledSchedulingProvider final : public comm::thread::IJoinable
{
public:
    // Without an idle configuration, start copies the provider's preset (2 ms,
    // no limit, sleep until notified).
    explicit PooledSchedulingProvider(std::shared_ptr<comm::thread::ThreadPoolProvider> execution,
                                      std::shared_ptr<IdleConfig> idleConfig = nullptr);
    ~PooledSchedulingProvider() override;
    PooledSchedulingProvider(const PooledSchedulingProvider&) = delete;
    PooledSchedulingProvider& operator=(const PooledSchedulingProvider&) = delete;

    // 2019 when started before; 2021 without an execution provider; 2004; the
    // wait coordinator's or the scheduling thread's failure (logged).
    int32 start() override;
    // Stops the wait coordinator and the scheduling thread; their first failure.
    int32 stop() override;
    // 2019 when never started; the scheduling thread's join (2000 without one).
    int32 join(int32 timeoutMs) override;

    // Runs the scheduler on the shared scheduling thread: 2002 empty; 2019 unless
    // running; 2004; the coordinator's refusal.
    int32 pool(std::shared_ptr<IScheduler> scheduler, std::shared_ptr<PooledSchedulerHandle>& out);
    // Runs the scheduler on a loop thread of its own with the context (a wait
    // coordinator and a bound coordinator, or with "internalIdle" a service
    // runner and an immediate coordinator): 2002 empty; 2019 unless running;
    // 2004; the execution provider's failure. The loop thread starts with the
    // handle. An idle wait (the scheduler's io) becomes the wait coordinator's
    // sleep.
    int32 bind(std::shared_ptr<IScheduler> scheduler, std::shared_ptr<comm::thread::IThreadContext> context,
               std::shared_ptr<PooledSchedulerHandle>& out, std::shared_ptr<IIdleWait> idleWait = nullptr);

    const std::shared_ptr<IdleConfig>& idleConfig() const { return _idleConfig; }

private:
    // 2019 unless running; else copies of the members that lend threads.
    int32 _runningMembers(std::shared_ptr<comm::thread::ThreadPoolProvider>& execution,
                          std::shared_ptr<WaitCoordinator>& waiter);
    int32 _startSchedulingThread(const std::shared_ptr<WaitCoordinator>& waiter);

    comm::thread::StartableState _state;
    std::shared_ptr<comm::thread::ThreadPoolProvider> _execution;
    std::shared_ptr<comm::thread::IJoinable> _schedulingThread;
    std::shared_ptr<WaitCoordinator> _waiter;
    std::shared_ptr<IdleConfig> _idleConfig;
    std::shared_ptr<IdleStats> _idleStats;
    std::shared_ptr<comm::thread::Lockable<QvMutex>> _lock;
};

} // namespace comm::schedule::thread
