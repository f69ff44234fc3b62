#pragma once
// The thread that owns a JScheduler and turns its loop with a fixed time-out
// until it is told to stop, and through which any thread hands tasks to the loop.
// Derived drivers set up and tear down their state on the driver thread in
// onThreadStart and onThreadStop.
//
// Injection (injectTask, injectTriggeredTask) may come from any thread: the task
// goes into a pending list under the driver's lock and the auto-reset trigger
// "InjectTask" wakes the loop's injection task, which takes everything pending at
// once; the scheduler's wake-up ends the loop's wait at once, so the task does
// not wait for the loop's time-out. Tasks run outside the lock, so they may inject further tasks. Once the
// driver is stopping (or its loop has ended) injections are refused.

#include <atomic>
#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jscheduler {

class JSchedulerDriver : public QvThread
{
public:
    // When start answers. A driver whose onThreadStart can fail answers after
    // the hook, with its result; one without such a hook answers at once, so that
    // its maker does not wait for the new thread to be scheduled.
    enum class StartAnswer { eAfterStartHook, eAtOnce };

    // The thread is created suspended; loopTimeoutMs is the time-out of every
    // runOnce. A null clock means ISchedulerClock::system().
    JSchedulerDriver(const QvChar* name, uint32 loopTimeoutMs, std::shared_ptr<ISchedulerClock> clock = nullptr,
                     StartAnswer answer = StartAnswer::eAfterStartHook);
    // A driver still running is stopped and joined first.
    ~JSchedulerDriver() override;

    // Starts the thread and waits for onThreadStart to have run: its result
    // (so a failing hook fails the start and the loop never runs); the failed
    // QvThread::start result with the location; or the failed wait's result with
    // "Failed waiting for initialization to complete". A second start answers
    // eNotInitialized (3000) and changes nothing. With StartAnswer::eAtOnce it
    // answers eNoError once the thread is resumed, without that wait.
    QvResult start();
    // Hands the task to the loop, which runs it in a coming turn. A task with
    // runAtStop that the loop has not taken yet when it ends runs once during the
    // stop, on the driver thread; others are dropped then. eNoError; eBadState
    // (2035) "Scheduler is stopping" once stop was called or the loop has ended
    // (the task is not taken); eNullPointer for null.
    QvResult injectTask(std::shared_ptr<ISchedulerTask> task, bool runAtStop);
    // Registers the task as a triggered task with its own trigger in a coming turn;
    // it runs once that trigger is set. Same answers as injectTask.
    QvResult injectTriggeredTask(std::shared_ptr<JTriggeredTaskBase> task);
    // Marks the driver stopping, requests the thread to stop and wakes the loop;
    // the current turn's tasks finish first. Nothing when the thread does not run.
    // A driver that answered its start at once first waits for its loop to have
    // begun, so that the loop still runs its stop-time injections and onThreadStop.
    void stop();
    // Waits without limit for the thread to end.
    QvResult join();

protected:
    // On the driver thread before the loop; a failure ends the thread at once.
    virtual QvResult onThreadStart();
    // On the driver thread after the loop and the stop-time injections.
    virtual void onThreadStop();

    QvResult run() override;

private:
    // Takes the pending injections into the loop whenever "InjectTask" is set.
    class DriverInjectionTask final : public JTriggeredTaskBase
    {
    public:
        explicit DriverInjectionTask(JSchedulerDriver& driver);
        void run(IScheduler& scheduler) override;

    private:
        JSchedulerDriver& _driver;
    };

    struct InjectedTask
    {
        bool runAtStop = false;
        std::shared_ptr<ISchedulerTask> task;
    };

    // Appends under the lock and wakes the loop, unless stopping.
    QvResult _inject(std::shared_ptr<JTriggeredTaskBase> triggered, std::shared_ptr<ISchedulerTask> task,
                     bool runAtStop);
    void _takeInjections(IScheduler& scheduler);
    // Ends the injections: marks stopping and runs the run-at-stop tasks left.
    void _finishInjections();

    JScheduler _scheduler;
    QvCriticalSection _lock;
    std::vector<std::shared_ptr<JTriggeredTaskBase>> _pendingTriggeredTasks;   // guarded by _lock
    std::vector<InjectedTask> _pendingTasks;                                   // guarded by _lock
    bool _stopping = false;                                                     // guarded by _lock
    std::shared_ptr<DriverInjectionTask> _injectionTask;
    QvEvent _initEvent;
    QvResult _initResult;
    const uint32 _loopTimeoutMs;
    const StartAnswer _startAnswer;
    std::atomic<bool> _startedWithoutWait{false};   // start answered before the hook ran
};

} // namespace sockets::jscheduler
