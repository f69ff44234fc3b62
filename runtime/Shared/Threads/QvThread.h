#pragma once
// The one thread class of the system: derive from it and override run. The
// thread is created suspended with the object and starts with start(), which
// also makes the OS thread (none exists before, so none is spent on a thread
// object that is never started, and its id is 0 until then); a stop
// request is a manual-reset event that the body polls (isStopRequested) or
// waits on (waitForStop). While the body runs, the thread's name is its log
// name. Joining without limit reports a deadlock after the join deadlock wait
// (QvDeadlockSettings) and then waits on.
//
// A running thread cannot be killed safely here: terminating it (destroying a
// running thread object, joinElseTerminate2, terminate) reports it, marks the
// thread ended with the exit code and leaves the OS thread running, detached,
// until its body returns. What the thread procedure itself uses lives in a
// block shared with the OS thread, so the procedure never touches a destroyed
// object; a body that still runs must not touch its object after it is gone.

#include <atomic>
#include <memory>

#include "runtime/Shared/Threads/QvMutex.h"
#include "runtime/Shared/Threads/QvSync.h"

class QvMutexLock;

namespace platform::thread {
class Thread;
}

class QvThread : public QvSync
{
public:
    // COM modes (the COM hooks do nothing here).
    static constexpr int32 kComNone = 1;
    static constexpr int32 kComApartmentThreaded = 2;
    static constexpr int32 kComMultithreaded = 3;
    static constexpr int32 kComOle = 4;

    // The exit code of a terminated thread.
    static constexpr int32 kTerminatedExitCode = -91;

    // Observed run states (_getRunState).
    static constexpr int32 kStateUnknown = 0;
    static constexpr int32 kStateCreated = 1;
    static constexpr int32 kStateRunning = 2;
    static constexpr int32 kStateFinished = 3;

    // Creates the suspended thread; its OS thread is made by start(). An
    // unnamed thread takes its decimal per-thread number (its place in the
    // order thread objects were made) as name once it runs.
    QvThread(const QvChar* name, int32 comMode);
    explicit QvThread(int32 comMode);
    // A thread never started ends with eCanceled (3006) without running its
    // body (it never had an OS thread); a thread still running is reported and
    // terminated (see above).
    ~QvThread() override;

    // Also names the internal mutex (name + "::_mutex").
    void setName(const QvString& name) override;

    // eNoError; eNotInitialized (3000) after an assertion when the thread is not
    // in the created state (started before, ended); eBadHandle, after the
    // assertion "Thread was not created, errno = ...", when the OS thread
    // cannot be made (the thread has then ended without running its body);
    // eBadStatus.
    QvResult start();
    // Waits up to ms (kInfinite: no limit) for the thread to end: eNoError,
    // eTimeout; eNotRunning (3001) when not started and failIfNotStarted;
    // eCantJoinCurrent (3002) from the thread itself; eBadHandle; the Win32
    // error result of "WaitForSingleObject" for a failed wait.
    QvResult join(uint32 ms, bool failIfNotStarted, bool deadlockDetection);
    // Joins with ms; when the thread did not end (or was not started), reports
    // and terminates it with exit code -91 and waits up to terminateWaitMs for
    // the end to be signalled. eNoError when the thread counts as ended.
    QvResult joinElseTerminate2(uint32 ms, bool failIfNotStarted, uint32 terminateWaitMs);
    // Reports and terminates the thread with the exit code; while waiting for
    // the end (up to 30 s) the lock, when given, is released.
    QvResult terminate(QvMutexLock* lock, int32 exitCode);

    // eYes while started and not ended, eNo before and after, eSomeError when
    // the state cannot be determined.
    QvResult isRunning();
    // eYes when the thread was created and its interrupt event too, else eNo.
    QvResult isValid();
    // The body's result; eNoError until it has returned.
    QvResult getResult() const;
    // 0 idle .. 3 normal .. 6 time critical. eBadHandle for an invalid thread,
    // eBadParameter outside 0..6.
    QvResult setPriority(int32 priority);
    // The OS thread's id; 0 without a thread.
    uint32 getThreadId() const;

    // Sets the stop event: its answer.
    virtual QvResult requestStop();
    virtual bool isStopRequested();
    // eNoError when a stop was requested within ms, else eTimeout.
    virtual QvResult waitForStop(uint32 ms);

    // eNoError after ms.
    static QvResult sleep(uint32 ms);
    // The calling thread's id: eNoError; eNullPointer for a null id.
    static QvResult getCurrentThreadId(uint32* id);

    // COM hooks, called on the thread itself for COM modes other than 1. There
    // is no COM here: they do nothing.
    static void _comInit(int32 comMode);
    static void _comUninit(int32 comMode);

protected:
    // The body; its result becomes the thread's result and exit code.
    virtual QvResult run() = 0;
    // Called on the thread after the body, unless the object is gone by then.
    virtual void _onExit();

    // The observed run state (kState...), under the internal mutex.
    int32 _getRunState();

private:
    struct Control;

    static uint32 _threadProc(const std::shared_ptr<Control>& control);

    void _create(const QvChar* name);
    QvResult _waitForEnd(uint32 ms);
    // Marks the thread ended (it runs on detached if it was running); answers
    // the failure, if any.
    QvResult _terminateThread(int32 exitCode);
    void _reportCallingContext();
    void _reportJoinDeadlock(const void* returnAddress);

    std::shared_ptr<Control> _control;
    QvMutex _mutex;
    // The platform thread, set once at creation: it answers the id (0 until
    // start() has made the OS thread).
    std::shared_ptr<const platform::thread::Thread> _osThread;
    const int32 _comMode;
    std::atomic<int32> _storedRunState{kStateCreated};
};
