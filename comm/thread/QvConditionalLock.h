#pragma once
// The lock of a pool: a named mutex and a condition. wait needs the mutex held by
// the calling thread (2022 otherwise); wake-ups may be spurious.

#include <atomic>
#include <thread>

#include "comm/thread/ILockable.h"
#include "runtime/Shared/Threads/QvCondition.h"
#include "runtime/Shared/Threads/QvMutex.h"

namespace comm::thread {

class QvConditionalLock final : public ILockable
{
public:
    explicit QvConditionalLock(const QvChar* name) : _mutex(name) {}
    QvConditionalLock(const QvConditionalLock&) = delete;
    QvConditionalLock& operator=(const QvConditionalLock&) = delete;

    int32 lock() override;
    int32 unlock() override;
    // Wakes one waiter.
    int32 notify();
    // 2000 when woken, 2024 after timeoutMs (-1: no limit), 2022 without the mutex.
    int32 wait(int32 timeoutMs);
    // Waits, with the mutex held, until done() holds: 2000 then, else the
    // failure of the wait that gave up (each wait is bounded by timeoutMs).
    template <typename Predicate>
    int32 waitUntil(int32 timeoutMs, Predicate done)
    {
        while (!done()) {
            const int32 waited = wait(timeoutMs);
            if (waited > 2000)
                return waited;
        }
        return 2000;
    }

private:
    QvMutex _mutex;
    QvCondition _condition;
    std::atomic<std::thread::id> _owner{};
};

} // namespace comm::thread
