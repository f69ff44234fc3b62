#pragma once
// Decides when a schedulable runs an iteration and where. The variants run it on
// the calling thread (bound), on every call (immediate), or hand it to an
// executor (pooled). The schedulable runs, and targets are woken, only after
// "SchedulingCoordinator::Lock" has been released.

#include <memory>

#include "comm/logging/SimpleTag.h"
#include "comm/notify/INotifiable.h"
#include "comm/schedule/IScheduler.h"
#include "comm/schedule/thread/ICoordinatorTarget.h"
#include "comm/thread/IExecutor.h"
#include "comm/thread/IJoinable.h"
#include "comm/thread/QvConditionalLock.h"
#include "comm/thread/StartableState.h"

namespace comm::schedule::thread {

class SchedulingCoordinator : public comm::thread::IJoinable,
                              public notify::INotifiable,
                              public std::enable_shared_from_this<SchedulingCoordinator>
{
public:
    SchedulingCoordinator(const QvChar* tag, std::shared_ptr<IScheduler> schedulable,
                          std::shared_ptr<comm::thread::IExecutor> host);

    // Runs an iteration when one is due at now.
    virtual int32 run(int64 now) = 0;
    // The next run while running, else 0.
    virtual int64 nextRunLocked(int64 now);
    void getSchedulable(std::shared_ptr<IScheduler>& out);
    // 2002 empty; 2019 stopped; 2009 a live target attached; 2021 without
    // schedulable or host.
    int32 attach(std::shared_ptr<ICoordinatorTarget> target);
    // 2019 when stopped; replaces an earlier action.
    int32 setStopAction(std::shared_ptr<comm::thread::IRunnable> action);

    // 2019 when started before; 2021 without schedulable or host. The first run is
    // due at once.
    int32 start() override;
    int32 stop() override;
    // 2019 when never started; 3002 at once when called inside the iteration
    // in flight, which cannot end while its own thread waits; else waits for the
    // stop, then for the variant's thread.
    int32 join(int32 timeoutMs) override;
    void notify() override;
    // The next look finds a run due at once, without a wake (the driver's
    // wait saw the schedulable's io ready).
    void markDue();

protected:
    // Under the lock.
    virtual int32 prepare() = 0;
    virtual int32 release() = 0;
    virtual int64 nextRun(int64 now);
    virtual bool isStopped() const;
    virtual bool runsOnCallingThread() const { return false; }
    // After the stop, outside the lock.
    virtual int32 joinThread(int32 /*timeoutMs*/) { return 2000; }

    std::shared_ptr<comm::thread::QvConditionalLock> _lock;
    comm::thread::StartableState _state;
    logging::SimpleTag _tag;
    int64 _nextRun = 0;
    bool _markedDue = false;
    std::shared_ptr<IScheduler> _schedulable;
    std::weak_ptr<ICoordinatorTarget> _target;
    std::shared_ptr<comm::thread::IExecutor> _host;
    std::shared_ptr<comm::thread::IRunnable> _stopAction;
};

} // namespace comm::schedule::thread
