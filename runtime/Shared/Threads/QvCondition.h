#pragma once
// A condition variable built from a semaphore, used with a caller-owned
// QvCriticalSection that guards the caller's state. Waiters count themselves
// in, leave the caller's section, wait on the semaphore and enter the section
// again; broadcast releases every counted waiter and waits (up to 500 ms) until
// the last of them has woken.
//
// Wake-ups may be spurious (a waiter that timed out during a broadcast leaves
// its wake-up to the next waiter): callers test their own state in a loop.

#include <atomic>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "runtime/Shared/Threads/QvSemaphore.h"

class QvCondition : public QvSemaphore
{
public:
    static constexpr uint32 kBroadcastAcknowledgeMs = 500;

    QvCondition();
    ~QvCondition() override;

    // The caller holds section. Answers the semaphore wait's answer (eNoError
    // when woken, eTimeout after ms), with section held again; eNotInitialized
    // (3000) when the condition could not be made.
    QvResult wait(QvCriticalSection& section, uint32 ms);
    // The same wait with a held QvMutex (released while waiting, held again on
    // return); QvSync::kInfinite waits without a timeout.
    QvResult waitWithMutex(QvMutex& mutex, uint32 ms);
    // Wakes one waiter if there is any: eNoError or the semaphore's answer.
    QvResult signal();
    // Wakes every waiter: eNoError once all have woken (or when there was
    // none); eTimeout when they did not within 500 ms; eWaitFailed; eSomeError;
    // eNotInitialized (3000) when the condition could not be made.
    QvResult broadcast();

private:
    template <typename Lock>
    QvResult _waitReleasing(Lock& held, uint32 ms);

    // Atomic because signal reads it without the internal section.
    std::atomic<int32> _waiterCount{0};
    QvCriticalSection _internalSection;
    QvEvent _acknowledged;
    bool _broadcasting = false;   // guarded by _internalSection
};
