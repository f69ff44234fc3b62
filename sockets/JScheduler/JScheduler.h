#pragma once
// The single-threaded event loop of the socket library. One thread owns a
// scheduler and calls runOnce again and again; each turn watches the monitored
// sockets, fires the due timers, runs the triggered and then the posted tasks.
// Work that must block leaves the loop through two pools made on first use:
// "JInterThreadSchedulerPool" (0 to 10 threads, 30 s idle) for inter-thread
// tasks and "Notify" (0 to 1 thread, 15 s idle) for runAsync.
//
// No locks: every operation but wakeUp must be called on the loop's thread.
// Timers run on the wall clock (epoch milliseconds) and fire only at the next
// turn, so their granularity is the caller's time-out. A turn's wait ends early
// when another thread calls wakeUp (a driver's injection does) or an
// inter-thread task's work is done; the order of the phases stays the same.

#include <deque>
#include <memory>

#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "sockets/JScheduler/ISchedulerClock.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JLoopWakeUp.h"
#include "sockets/JScheduler/JSocketMonitor.h"
#include "sockets/JScheduler/JTimedTaskScheduler.h"
#include "sockets/JScheduler/JTriggeredTaskList.h"

namespace sockets::jscheduler {

class JScheduler final : public IScheduler
{
public:
    // Empty, without pools; a null clock means ISchedulerClock::system().
    explicit JScheduler(std::shared_ptr<ISchedulerClock> clock = nullptr);
    // Stops the "Notify" pool, then the inter-thread pool (joining their threads),
    // then releases every posted, triggered and timed task and every socket entry.
    ~JScheduler() override;
    JScheduler(const JScheduler&) = delete;
    JScheduler& operator=(const JScheduler&) = delete;

    void scheduleTask(std::shared_ptr<ISchedulerTask> task, uint32 delayMs) override;
    void schedulePeriodic(std::shared_ptr<ISchedulerTask> task, uint32 periodMs) override;
    void addTriggeredTask(std::shared_ptr<ISchedulerTask> task, std::shared_ptr<QvEvent> trigger) override;
    void postTask(std::shared_ptr<ISchedulerTask> task) override;
    void removeTask(const std::shared_ptr<ISchedulerTask>& task) override;

    QvResult startInterThreadTask(const std::shared_ptr<JInterThreadTask>& task) override;
    void cancelInterThreadTask(const std::shared_ptr<JInterThreadTask>& task) override;
    QvResult runAsync(std::shared_ptr<QvTask> job) override;

    void runOnce(uint32 timeoutMs) override;

    // Any thread: ends the current or next wait of runOnce, so that work handed
    // over (a trigger set, a task queued under the caller's lock) runs now.
    void wakeUp() { _wakeUp->wake(); }

    QvResult setSocketListener(const std::shared_ptr<JSocket>& socket, uint32 interest,
                               std::shared_ptr<ISocketEvent> listener) override;

    // The loop's thread, between turns of a driver that runs runOnce without a
    // wait: waits up to timeoutMs for a watched socket's readiness, a wakeUp or
    // otherWake (a wake-up descriptor of the driver's), running nothing; the
    // next runOnce finds the readiness again. The loop's own wake-up is drained
    // only when this wait saw it readable (what it announced runs at the next
    // runOnce whatever); otherWake is its owner's to drain, otherWoken says
    // whether it was seen readable. Answers false when the time-out ended it.
    bool waitIdle(uint32 timeoutMs, platform::net::Socket otherWake, bool& otherWoken);

    // Entries in the socket table, free ones included (at most 64).
    uint32 getSocketEntryCount() const { return _sockets.getEntryCount(); }

private:
    void _runPosted();
    QvDynamicThreadPool& _interThreadPool();
    QvDynamicThreadPool& _notifyPool();

    std::shared_ptr<ISchedulerClock> _clock;
    // Outlives the pools, whose threads wake the loop; shared with the triggered
    // tasks, whose triggers other threads set (JTriggeredTaskBase::fire).
    const std::shared_ptr<JLoopWakeUp> _wakeUp = std::make_shared<JLoopWakeUp>();
    JSocketMonitor _sockets;
    JTimedTaskScheduler _timedTasks;
    JTriggeredTaskList _triggeredTasks;
    std::deque<std::shared_ptr<ISchedulerTask>> _postedTasks;
    std::unique_ptr<QvDynamicThreadPool> _interThreadTaskPool;
    std::unique_ptr<QvDynamicThreadPool> _notifyTaskPool;
};

} // namespace sockets::jscheduler
