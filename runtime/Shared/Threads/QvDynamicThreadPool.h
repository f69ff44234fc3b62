#pragma once
// A pool of worker threads running queued tasks. It keeps its initial workers
// for its whole life and adds temporary ones, up to the maximum, while more
// tasks wait than workers are idle; a temporary worker ends after the idle time
// without a task, and its slot is reused by the next growth. Workers wake at
// least once a second to check their idle time and stop requests.
//
// The initial workers start with the tasks rather than with the pool, one for
// each task that finds no worker idle, until all of them run: a pool that is
// made at start-up and used later (or never) costs no thread until then. Each
// counts as idle from its start, so a temporary worker is added only once
// every initial worker runs, as when they had all been started with the pool.
//
// stop() ends the workers (each finishes its current task) and completes every
// task still queued with eCanceled; addTask afterwards answers eSomeError.

#include <deque>
#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvCondition.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvTask.h"

class QvDynamicPoolWorkerThread;

class QvDynamicThreadPool
{
public:
    // Reserves the initial workers (at most maximumWorkers); they start with
    // the first tasks. A negative idle time keeps temporary workers for ever.
    QvDynamicThreadPool(const QvChar* name, uint32 initialWorkers, uint32 maximumWorkers, int32 idleSeconds);
    // Stops the pool first if nobody did.
    virtual ~QvDynamicThreadPool();
    QvDynamicThreadPool(const QvDynamicThreadPool&) = delete;
    QvDynamicThreadPool& operator=(const QvDynamicThreadPool&) = delete;

    // Queues the task and adds a worker when needed: eNoError; eSomeError once
    // stopping; eNullPointer for null.
    QvResult addTask(std::shared_ptr<QvTask> task);
    // Requests every worker to stop, joins them without limit and cancels the
    // tasks left in the queue: eNoError.
    QvResult stop();
    // True on one of the pool's own workers, where stop() cannot join and the
    // pool must not be destroyed: the worker returns into it.
    bool isWorkerThread();

    const QvString& getName() const { return _name; }

private:
    friend class QvDynamicPoolWorkerThread;

    // Call with _lock held.
    void _addWorker();
    // Makes and starts the worker of a slot, answering whether it started;
    // call with _lock held. countedIdle: the caller has counted it idle already.
    bool _startWorker(uint32 slot, bool mayEndWhenIdle, bool countedIdle);

    const QvString _name;
    const uint32 _initialWorkers;
    const uint32 _maximumWorkers;
    const int32 _idleSeconds;
    QvCriticalSection _lock;
    QvCondition _condition;
    int32 _idleWorkers = 0;                                          // guarded by _lock
    std::deque<std::shared_ptr<QvTask>> _tasks;                      // guarded by _lock
    std::vector<std::unique_ptr<QvDynamicPoolWorkerThread>> _workers; // guarded by _lock
    bool _stopping = false;                                          // guarded by _lock
    uint32 _startedInitialWorkers = 0;                               // guarded by _lock
};

// Stops the pool and lets go of it. An owner that may let go on one of the
// pool's own workers (its last owner being one of the pool's tasks) calls this
// instead of destroying the pool: there a thread of its own stops the pool and
// holds it until every worker ended, so the calling worker returns into a live
// pool once its task is done.
void stopAndReleasePool(std::shared_ptr<QvDynamicThreadPool> pool);
// Stops the pool on a thread of its own, which holds it until every worker
// ended: for a caller that must not wait for a running task.
void stopPoolInBackground(std::shared_ptr<QvDynamicThreadPool> pool);
