#pragma once
// A mutex with owner tracking and deadlock detection. The owner may lock it
// again (each lock needs its own unlock). The mutex remembers who holds it
// (thread id, thread log name, where it was locked), so that a lock that waits
// longer than the deadlock wait (QvDeadlockSettings) can report who blocks it:
// it logs the deadlock report once, signals the global deadlock event and then
// waits on without limit. A mutex that took many locks says so when destroyed.

#include <atomic>
#include <mutex>

#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Threads/QvSync.h"

class QvMutex : public QvSync
{
public:
    // Not owned at first. A failure to create it is an assertion and leaves a
    // null handle. disableDeadlockDetection keeps this mutex from ever reporting.
    explicit QvMutex(const QvChar* name = nullptr, int32 scope = 0, int32 securitySelector = 0,
                     bool disableDeadlockDetection = false);
    ~QvMutex() override;

    // eNoError; eWaitAbandoned when the previous owner thread ended while owning
    // it (the caller owns it now); eWaitFailed; eNotInitialized (3000) on a null
    // handle.
    QvResult lock();
    // Takes the mutex only when that needs no wait (the owner takes it again):
    // eNoError; eTimeout when another thread holds it; eWaitAbandoned as lock;
    // eNotInitialized (3000) on a null handle.
    QvResult tryLock();
    // eNoError; eSomeError when the caller does not own it (logged at level 6);
    // eNotInitialized (3000) on a null handle.
    QvResult unlock();
    bool isOwnedByCurrentThread() const;

protected:
    // Records the calling thread as owner (or one more level of its recursion).
    void _acquired() override;

private:
    void _recordOwner(const void* lockSite);
    void _reportDeadlock(const void* returnAddress);
    void _logLockRate();

    mutable std::mutex _ownerLock;   // the owner record is read by blocked threads
    QvCompactString _ownerName;      // guarded by _ownerLock; keeps its buffer between owners
    std::atomic<uint32> _ownerThreadId{0};
    int32 _recursion = 0;            // guarded by _ownerLock
    const void* _lockSite = nullptr; // guarded by _ownerLock
    const uint32 _creationTick;
    std::atomic<int32> _lockCount{0};
    const bool _deadlockDetection;
};
