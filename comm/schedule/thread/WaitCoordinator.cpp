/*
 * Runs each listed coordinator once per turn, then sleeps until the earliest next run within the
 * idle limits. add, remove and stop replace the whole coordinator list under the lock, while run
 * works on the list it took, so edits never disturb a turn in progress. notify sets a flag that
 * run clears at the start of each turn: a notification during the turn skips the sleep, and one
 * during the sleep ends it through the lock or the idle wait. start must succeed before run does
 * anything, and start creates the idle records that run writes to.
 */
#include "comm/schedule/thread/WaitCoordinator.h"

#include <algorithm>

#include "comm/collect/NoThrowMake.h"
#include "comm/thread/SingularGuard.h"
#include "comm/time/PlatformTime.h"
#include "comm/time/TimeScale.h"
#include "runtime/Shared/Threads/QvSync.h"

namespace comm::schedule::thread {

using comm::thread::ScopedSingularGuard;
using comm::thread::StartableState;

WaitCoordinator::WaitCoordinator(std::shared_ptr<comm::thread::QvConditionalLock> lock,
                                 std::shared_ptr<IdleConfig> config, std::shared_ptr<IdleStats> stats)
    : _lock(lock ? std::move(lock) : collect::makeSharedNoThrow<comm::thread::QvConditionalLock>(u"WaitCoordinator::Lock")),
      _config(std::move(config)),
      _stats(std::move(stats))
{
}

int32 WaitCoordinator::add(const std::shared_ptr<SchedulingCoordinator>& coordinator)
{
    if (!coordinator)
        return 2002;
    {
        ScopedSingularGuard guard(_lock);
        if (_state.state() == StartableState::kStopped)
            return 2019;
        // Notifying after the lock is released lets a sleeping turn pick up the new coordinator at
        // once rather than after its wait.
        comm::collect::replaceEdited(_coordinators, [&](std::vector<Listed>& listed) { listed.push_back(coordinator); });
    }
    notify();
    return 2000;
}

int32 WaitCoordinator::remove(const std::shared_ptr<SchedulingCoordinator>& coordinator)
{
    ScopedSingularGuard guard(_lock);
    comm::collect::replaceEdited(_coordinators, [&](std::vector<Listed>& listed) {
        std::erase_if(listed, [&](const Listed& entry) {
            // Owner-based equivalence matches weak entries without locking them; every entry that
            // shares ownership with the coordinator is erased, duplicates included.
            return !entry.owner_before(coordinator) && !coordinator.owner_before(entry);
        });
    });
    return 2000;
}

void WaitCoordinator::notify()
{
    ScopedSingularGuard guard(_lock);
    // Only the first notification since the last turn signals; later ones are absorbed until run
    // clears the flag.
    if (!_notified) {
        _notified = true;
        _lock->notify();
        if (_idleWait)
            _idleWait->wake();
    }
}

void WaitCoordinator::setIdleWait(std::shared_ptr<IIdleWait> idleWait)
{
    ScopedSingularGuard guard(_lock);
    _idleWait = std::move(idleWait);
}

int32 WaitCoordinator::start()
{
    if (!_lock)
        return 2021;
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.start();
    // A failed start, such as a second start, returns before the existing records are touched.
    if (started > 2000)
        return started;
    if (!_config)
        _config = collect::makeSharedNoThrow<IdleConfig>();
    if (!_stats)
        _stats = collect::makeSharedNoThrow<IdleStats>();
    return _config && _stats ? 2000 : 2004;
}

int32 WaitCoordinator::stop()
{
    {
        ScopedSingularGuard guard(_lock);
        _state.stop();
        // Stop empties the list and then notifies, so a sleeping turn wakes and the next run
        // returns 2028.
        _coordinators = comm::collect::emptyReplacedList<Listed>();
    }
    notify();
    return 2000;
}

int32 WaitCoordinator::run()
{
    const int64 turnStart = time::nowMicroseconds();
    comm::collect::ReplacedList<Listed> listed;
    {
        ScopedSingularGuard guard(_lock);
        if (_state.state() == StartableState::kStopped)
            return 2028;
        if (_state.state() != StartableState::kRunning)
            return 2019;
        listed = _coordinators;
        // The flag is cleared before the coordinators run, so a notify that arrives during this
        // turn is seen at the sleep check and skips the sleep.
        _notified = false;
    }

    const int64 t1 = time::nowMicroseconds();
    int64 next = 0;
    bool stopped = false;
    for (const std::weak_ptr<SchedulingCoordinator>& entry : *listed) {
        if (const std::shared_ptr<SchedulingCoordinator> coordinator = entry.lock())
            coordinator->run(t1);
    }
    {
        ScopedSingularGuard guard(_lock);
        // After a stop during the run phase, no next time is gathered; next stays 0, so the wait
        // falls back to the maximum, and the stop's pending notification skips it.
        stopped = _state.state() == StartableState::kStopped;
    }
    if (!stopped) {
        const int64 t2 = time::nowMicroseconds();
        for (const std::weak_ptr<SchedulingCoordinator>& entry : *listed) {
            if (const std::shared_ptr<SchedulingCoordinator> coordinator = entry.lock()) {
                const int64 due = coordinator->nextRunLocked(t2);
                // Zero or negative due times mean no next run and are ignored; the smallest
                // positive one wins.
                if (due > 0 && (next == 0 || due < next))
                    next = due;
            }
        }
    }

    const int64 wait = _waitFor(!listed->empty(), next);
    bool endedEarly = false;
    if (wait > 0) {
        ScopedSingularGuard guard(_lock);
        bool slept = false;
        if (_notified) {
            // A notification that came during the turn is counted and skips the sleep entirely.
            ++_stats->notifications;
        } else {
            // When the wait converts to zero the sleep is skipped and the turn counts as waitless,
            // while its wait is still added to waitTime.
            const int64 ms = time::TimeScale::fromMicroseconds(wait, 1);
            if (ms > 0) {
                const int64 sleepStart = time::nowMicroseconds();
                endedEarly = _sleep(guard, static_cast<uint32>(ms));
                _stats->sleepTime += time::nowMicroseconds() - sleepStart;
                slept = true;
            }
            _stats->waitTime += wait;
        }
        if (!slept)
            ++_stats->waitless;
    }
    // The io that ended the wait is served by the next turn, due or not.
    if (endedEarly) {
        // Marking every coordinator due makes the next turn run each one, whatever its schedule.
        for (const std::weak_ptr<SchedulingCoordinator>& entry : *listed) {
            if (const std::shared_ptr<SchedulingCoordinator> coordinator = entry.lock())
                coordinator->markDue();
        }
    }
    _stats->totalTime += time::nowMicroseconds() - turnStart;
    return 2000;
}

bool WaitCoordinator::_sleep(ScopedSingularGuard& guard, uint32 timeoutMs)
{
    // The idle wait is copied out under the lock, so it stays alive even if setIdleWait replaces
    // it while the lock is released.
    if (const std::shared_ptr<IIdleWait> idleWait = _idleWait) {
        // A notification after the check above wakes the idle wait: its
        // descriptor stays readable until a wait sees it.
        guard.unlock();
        const bool endedEarly = idleWait->wait(timeoutMs);
        guard.lock();
        return endedEarly;
    }
    // A spurious wake-up ends this sleep early; the next turn waits again.
    _lock->wait(timeoutMs == QvSync::kInfinite ? -1 : static_cast<int32>(std::min<uint32>(timeoutMs, 0x7fffffff)));
    return false;
}

int64 WaitCoordinator::_waitFor(bool listed, int64 next) const
{
    // With no coordinators, the configured empty wait is used as it is, without the minWait floor.
    if (!listed)
        return _config->emptyWait;
    const int64 now = time::nowMicroseconds();
    const int64 limit = now + _config->maxWait;
    // Example: now 1000 and maxWait 5000 give a limit of 6000. With next 3000 the wait is 2000,
    // raised to minWait if smaller. With next 0 the minimum is 0, so until falls back to 6000 and
    // the wait is 5000. A past next of 500 makes the wait negative, so the result is 0.
    int64 until = std::min(next, limit);
    if (until <= 0)
        until = limit;
    const int64 wait = until - now;
    return wait > 0 ? std::max(wait, _config->minWait) : 0;
}

int32 DetachRunnable::run()
{
    // If either side is gone there is nothing to remove; the result is 2000 either way.
    const std::shared_ptr<WaitCoordinator> waiter = _waiter.lock();
    const std::shared_ptr<SchedulingCoordinator> coordinator = _coordinator.lock();
    if (waiter && coordinator)
        waiter->remove(coordinator);
    return 2000;
}

} // namespace comm::schedule::thread
