#pragma once
// Holds a QvMutex for a block. The lock counts only the locks that succeeded
// (eNoError or eWaitAbandoned), so the destructor never unlocks a mutex that
// the constructor failed to lock.

#include <memory>

#include "runtime/Shared/Threads/QvMutex.h"

class QvMutexLock
{
public:
    // Locks the mutex.
    explicit QvMutexLock(QvMutex& mutex);
    // Unlocks once when a lock is held.
    ~QvMutexLock();
    QvMutexLock(const QvMutexLock&) = delete;
    QvMutexLock& operator=(const QvMutexLock&) = delete;

    // Locks again; the mutex's answer, counted when it succeeded.
    QvResult lock();
    // Unlocks once: the mutex's answer; eSomeError when no lock is held.
    QvResult unlock();
    bool isLocked() const { return _count > 0; }

    // Locks the mutex and hands out the lock for sharing: the mutex is
    // unlocked when the last holder lets go. Null when no memory was left (the
    // mutex is not locked then).
    static std::shared_ptr<QvMutexLock> createShared(QvMutex& mutex);

private:
    QvMutex& _mutex;
    int32 _count = 0;
};
