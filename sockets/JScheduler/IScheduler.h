#pragma once
// The operations of a scheduler loop (JScheduler is the one implementation).
// Every operation must be called on the thread that runs the loop: the loop takes
// no locks. Other threads hand work over through a driver's injection
// (JSchedulerDriver), through the trigger event of a triggered task, or through
// the loop's pools.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/ISchedulerTask.h"

class QvEvent;
class QvTask;

namespace sockets::jscheduler {

class ISocketEvent;
class JInterThreadTask;
class JSocket;

class IScheduler
{
public:
    virtual ~IScheduler() = default;

    // Runs the task once, in the first timed phase at or after now + delayMs.
    // Tasks due at the same millisecond run in the order they were scheduled.
    virtual void scheduleTask(std::shared_ptr<ISchedulerTask> task, uint32 delayMs) = 0;
    // Runs the task every periodMs, the first time one period from now. A loop that
    // fell behind runs it once per missed period in its next timed phase.
    virtual void schedulePeriodic(std::shared_ptr<ISchedulerTask> task, uint32 periodMs) = 0;
    // Runs the task once, in the first triggered phase that finds the trigger set
    // (an auto-reset trigger is consumed by the test); the entry is gone then.
    virtual void addTriggeredTask(std::shared_ptr<ISchedulerTask> task, std::shared_ptr<QvEvent> trigger) = 0;
    // Runs the task in this turn's posted phase (or the next turn's).
    virtual void postTask(std::shared_ptr<ISchedulerTask> task) = 0;
    // Withdraws every timed and posted entry of the task and its first triggered
    // entry. A periodic task that removes itself from its run is not run again.
    virtual void removeTask(const std::shared_ptr<ISchedulerTask>& task) = 0;

    // Runs the task's work on the "JInterThreadSchedulerPool" pool; its triggered
    // part delivers the result on this loop once the work is done. Answers the
    // pool's addTask result (the triggered part is withdrawn again on failure).
    virtual QvResult startInterThreadTask(const std::shared_ptr<JInterThreadTask>& task) = 0;
    // Withdraws the task's triggered part: work already running goes on, its
    // completion is never delivered.
    virtual void cancelInterThreadTask(const std::shared_ptr<JInterThreadTask>& task) = 0;
    // Runs the job on the "Notify" pool (one thread): the pool's addTask result.
    virtual QvResult runAsync(std::shared_ptr<QvTask> job) = 0;

    // One turn of the loop: socket monitor (waits up to timeoutMs), timed tasks,
    // triggered tasks, posted tasks.
    virtual void runOnce(uint32 timeoutMs) = 0;

    // Watches the socket for the interest bits (ISocketEvent::kReadable, kWritable,
    // kError) and reports readiness to the listener. Bits 0 or no listener frees the
    // socket's entry. eNoError; eBusy (2012) when 64 sockets are watched already.
    virtual QvResult setSocketListener(const std::shared_ptr<JSocket>& socket, uint32 interest,
                                       std::shared_ptr<ISocketEvent> listener) = 0;
};

} // namespace sockets::jscheduler
