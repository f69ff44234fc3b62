#pragma once
// A thread that runs queued tasks one at a time, first in first out. A task's
// handleFailure may end the worker. Tasks the worker will never run (queued
// when it stops or ends, or added after) complete with eCanceled.
// The creator starts the worker with QvThread::start.

#include <deque>
#include <memory>

#include "runtime/Shared/Threads/QvCondition.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvTask.h"
#include "runtime/Shared/Threads/QvThread.h"

class QvWorkerThread : public QvThread
{
public:
    QvWorkerThread(const QvChar* name, int32 comMode);
    // A worker still running is asked to stop and joined first (its current
    // task finishes); unrun tasks complete with eCanceled.
    ~QvWorkerThread() override;

    // Queues the task: eNoError (eNullPointer for null).
    QvResult addTask(std::shared_ptr<QvTask> task);
    // Tasks queued, the running one included.
    uint32 getQueuedCount();
    // Requests the stop and waits, polling every 50 ms, until the thread no
    // longer runs; the current task finishes first. Does not join. eNoError.
    QvResult stop();
    // Waits up to ms until every task queued before the call has run: eNoError;
    // eTimeout; eNotRunning when the worker ended first, or when it was not
    // started and failIfNotStarted. A started worker with nothing queued or
    // running answers eNoError at once, without waking its thread.
    QvResult flush(uint32 ms, bool failIfNotStarted);

    // Sets the stop event and wakes the worker.
    QvResult requestStop() override;
    // Completes with eCanceled every queued task the worker has not begun, as
    // a stop would, but the worker keeps running and takes later tasks.
    void cancelQueued();

protected:
    // Runs the queue until a stop request (eNoError) or a task's disposition
    // ends it (the task's result, or eNoError).
    QvResult run() override;

private:
    // Closes the queue and completes what it held with eCanceled.
    void _closeQueue();

    QvCriticalSection _section;
    QvCondition _condition;
    std::deque<std::shared_ptr<QvTask>> _tasks;   // guarded by _section
    bool _frontBegun = false;                     // guarded by _section: the front task runs
    bool _closed = false;                         // guarded by _section
};
