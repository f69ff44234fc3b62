#pragma once
// Drives a list of coordinators from one thread: each turn runs them, then
// sleeps until the earliest next run within the idle limits, unless notified
// first. Guarded by its conditional lock ("WaitCoordinator::Lock" by default).
// With an idle wait (a bound thread's io) the sleep is that wait, outside the
// lock, and a notification also wakes it; when the wait ends before its
// time-out every listed coordinator is due at the next turn.

#include <memory>
#include <vector>

#include "comm/collect/ReplacedList.h"
#include "comm/notify/INotifiable.h"
#include "comm/schedule/IIdleWait.h"
#include "comm/schedule/thread/SchedulingCoordinator.h"
#include "comm/thread/IRunnable.h"
#include "comm/thread/IdleConfig.h"
#include "comm/thread/IdleStats.h"
#include "comm/thread/QvConditionalLock.h"
#include "comm/thread/SingularGuard.h"
#include "comm/thread/StartableState.h"

namespace comm::schedule::thread {

class WaitCoordinator final : public notify::INotifiable, public comm::thread::IRunnable
{
public:
    explicit WaitCoordinator(std::shared_ptr<comm::thread::QvConditionalLock> lock = nullptr,
                             std::shared_ptr<IdleConfig> config = nullptr, std::shared_ptr<IdleStats> stats = nullptr);

    // 2002 empty; 2019 stopped.
    int32 add(const std::shared_ptr<SchedulingCoordinator>& coordinator);
    int32 remove(const std::shared_ptr<SchedulingCoordinator>& coordinator);
    void notify() override;
    // Before start: the sleep between turns becomes the wait's.
    void setIdleWait(std::shared_ptr<IIdleWait> idleWait);
    // 2021 without a lock; 2019 when started before; 2004 when the idle records
    // cannot be made.
    int32 start();
    int32 stop();
    // One turn: 2028 once stopped, 2019 before start.
    int32 run() override;

    const std::shared_ptr<IdleConfig>& config() const { return _config; }
    const std::shared_ptr<IdleStats>& stats() const { return _stats; }

private:
    int64 _waitFor(bool listed, int64 next) const;
    // Sleeps up to timeoutMs under the held guard; true when the idle wait
    // ended before its time-out.
    bool _sleep(comm::thread::ScopedSingularGuard& guard, uint32 timeoutMs);

    std::shared_ptr<comm::thread::QvConditionalLock> _lock;
    comm::thread::StartableState _state;
    using Listed = std::weak_ptr<SchedulingCoordinator>;
    // A turn holds the list it took instead of copying it. Guarded by _lock; never null.
    comm::collect::ReplacedList<Listed> _coordinators = comm::collect::emptyReplacedList<Listed>();
    bool _notified = false;
    std::shared_ptr<IdleConfig> _config;
    std::shared_ptr<IdleStats> _stats;
    std::shared_ptr<IIdleWait> _idleWait;
};

// Drops a coordinator from a wait coordinator's list (a pooled coordinator's
// stop action, run later by the execution provider).
class DetachRunnable final : public comm::thread::IRunnable
{
public:
    DetachRunnable(std::weak_ptr<WaitCoordinator> waiter, std::weak_ptr<SchedulingCoordinator> coordinator)
        : _waiter(std::move(waiter)), _coordinator(std::move(coordinator))
    {
    }
    int32 run() override;

private:
    std::weak_ptr<WaitCoordinator> _waiter;
    std::weak_ptr<SchedulingCoordinator> _coordinator;
};

} // namespace comm::schedule::thread
