#pragma once
// Stand-in for a Win32 thread created suspended (_beginthreadex with
// CREATE_SUSPENDED), over a detached pthread that waits at a start gate.
//
// As a kernel object the thread is signalled once it has ended, so it can be
// waited on (a join with a time-out is a wait with a time-out). Its exit code
// is kStillActive until then. The object, and everything the procedure
// captured, stays alive while the OS thread runs, whatever handles are closed.
//
// Terminating a running thread has no safe equivalent: terminate() marks the
// thread ended with the given exit code and signals it, so waiters go on as
// on Windows, but the OS thread itself runs on, detached, until its procedure
// returns; that late return changes nothing. A thread terminated before it was
// resumed really ends, without running its procedure.
//
// A deferred thread (createDeferred) is the same object whose OS thread is
// made by its first resume() instead of at creation: nothing is spent on a
// thread that is never resumed, or until it is. It has no id until then.

#include "platform/sync/KernelObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::thread {

inline constexpr uint32_t kStillActive = 259;
// resume() of a deferred thread whose OS thread could not be made.
inline constexpr uint32_t kResumeFailed = 0xFFFFFFFF;

// Win32 thread priorities accepted by Thread::setPriority.
inline constexpr int32_t kPriorityIdle = -15;
inline constexpr int32_t kPriorityLowest = -2;
inline constexpr int32_t kPriorityBelowNormal = -1;
inline constexpr int32_t kPriorityNormal = 0;
inline constexpr int32_t kPriorityAboveNormal = 1;
inline constexpr int32_t kPriorityHighest = 2;
inline constexpr int32_t kPriorityTimeCritical = 15;

class Thread final : public sync::KernelObject
{
    struct ConstructionKey
    {
    };

public:
    // The body; its answer becomes the exit code.
    using Procedure = std::function<uint32_t()>;

    struct Creation
    {
        std::shared_ptr<Thread> thread;
        int errorNumber = 0;   // errno of the failed creation (EAGAIN, EINVAL, ...), else 0
    };

    // Creates the OS thread, suspended: the procedure runs after resume().
    static Creation createSuspended(Procedure procedure);
    // A suspended thread whose OS thread is made by resume(). Its serial number
    // (its place in the order threads were made) is taken now all the same.
    static std::shared_ptr<Thread> createDeferred(Procedure procedure);

    // Only createSuspended and createDeferred can make a thread.
    Thread(ConstructionKey, Procedure procedure);
    ~Thread() override;

    // The thread id (the Linux thread id, as currentThreadId() answers on the
    // thread). The first call waits until the new thread has begun; a deferred
    // thread not resumed yet answers 0.
    uint32_t id() const;

    // ResumeThread: answers the previous suspend count, 1 the first time (the
    // procedure starts), 0 afterwards (nothing happens). A deferred thread
    // whose OS thread cannot be made answers kResumeFailed and has ended, with
    // creationError() as exit code.
    uint32_t resume();

    // errno of the failed making of a deferred thread's OS thread, else 0.
    int creationError() const;

    // GetExitCodeThread: kStillActive until the thread has ended.
    uint32_t exitCode() const;

    // TerminateThread, as described above. Answers kErrorSuccess; a thread
    // that has already ended keeps its exit code.
    uint32_t terminate(uint32_t exitCode);

    // SetThreadPriority with one of the seven kPriority values (else
    // kErrorInvalidParameter). The priority is carried out as the thread's nice
    // value, relative to the one it started with: idle +19, lowest +10, below
    // normal +5, normal 0, above normal -5, highest -10, time critical -20.
    // Raising it needs privileges; without them, and on a thread that has
    // ended, the priority is only recorded. Answers kErrorSuccess.
    uint32_t setPriority(int32_t priority);

    // The last priority set (kPriorityNormal at first), honoured or not.
    int32_t priority() const;

protected:
    bool _isSignalledFor(uint32_t threadId) const override;
    bool _acquireFor(uint32_t threadId) override;

private:
    struct StartGate;

    static std::shared_ptr<Thread> _make(Procedure procedure);
    // Makes the OS thread, which waits at the gate: 0 or the errno.
    static int _launch(const std::shared_ptr<StartGate>& gate);
    static void* _entry(void* gate);
    void _runProcedure();
    void _end(uint32_t exitCode);

    std::shared_ptr<StartGate> _gate;
    Procedure _procedure;        // moved out by the OS thread when it runs
    mutable std::atomic<uint32_t> _id{0};   // 0 until id() has learnt it
    int _startingNice = 0;
    uint32_t _suspendCount = 1;  // guarded by _stateLock
    bool _ended = false;         // guarded by _stateLock
    uint32_t _exitCode = kStillActive;   // guarded by _stateLock
    int32_t _priority = kPriorityNormal; // guarded by _stateLock
    bool _launched = false;      // the OS thread was made; guarded by _stateLock
    int _creationError = 0;      // guarded by _stateLock
};

} // namespace platform::thread
