#pragma once
// Work that one thread hands to another: a body, a completion event (manual
// reset) and a result, eIncomplete (2013) until the task has run. Tasks are
// always held by std::shared_ptr. Executors (QvWorkerThread,
// QvDynamicThreadPool, CCompositeTask) run them; anyone may wait for one.
//
// An executor that stops with tasks it never ran completes each of them with
// eCanceled (3006), so that their waiters go on.

#include <mutex>

#include "runtime/Shared/Threads/QvEvent.h"

class QvThread;

class QvTask
{
public:
    // What the worker thread does after a failed task (handleFailure).
    static constexpr int32 kGoOn = 0;
    static constexpr int32 kEndWorkerWithResult = 1;
    static constexpr int32 kEndWorkerWithNoError = 2;

    // Task log names are cut to this many characters.
    static constexpr int32 kMaximumLogNameLength = 128;

    // The name names the completion event (kernel-unnamed) and the task.
    QvTask(const QvChar* name, int32 id);
    virtual ~QvTask();
    QvTask(const QvTask&) = delete;
    QvTask& operator=(const QvTask&) = delete;

    // The body, run on the executing thread.
    virtual void run(QvResult& result, QvThread& thread) = 0;
    // Called after a run whose result is not eNoError: kGoOn,
    // kEndWorkerWithResult or kEndWorkerWithNoError. The base logs the result at
    // level 2 and answers kGoOn.
    virtual int32 handleFailure(const QvResult& result);

    // Runs the body on the calling thread (thread), with the thread's log name
    // naming the task meanwhile, stores the result, asks handleFailure when it
    // is not eNoError (else disposition = kGoOn), sets the completion event and
    // answers the result.
    QvResult execute(QvThread& thread, int32& disposition);
    // The completion event's wait: eNoError once the task completed, eTimeout.
    QvResult waitForCompletion(uint32 ms);

    QvString getName() const { return _completion.getName(); }
    int32 getId() const { return _id; }
    // eIncomplete until the task has run, eCanceled when it never will.
    QvResult getResult() const;
    // For waits on several tasks or threads (QvSyncGroup).
    QvEvent& getCompletionEvent() { return _completion; }

private:
    friend class QvWorkerThread;
    friend class QvDynamicPoolWorkerThread;
    friend class QvDynamicThreadPool;

    // Stores the result and sets the completion event (a failure is logged).
    void _complete(const QvResult& result);
    // Completes a task that its executor dropped unrun.
    void _completeCanceled();

    const int32 _id;
    QvEvent _completion;
    mutable std::mutex _resultLock;
    QvResult _result;   // guarded by _resultLock
};
