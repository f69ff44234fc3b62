/*
 * Keeps the deadlock settings in process-wide atomics, so any thread may read or change them at
 * any time. Reads use relaxed order because each value is read on its own, and nothing else is
 * published through these values.
 */
#include "runtime/Shared/Threads/QvDeadlockSettings.h"

#include <atomic>

namespace {

std::atomic<bool> gMutexDetection{true};
std::atomic<bool> gThreadJoinDetection{true};
// Both waits start at kDefaultDeadlockWaitMs, which is 120000 ms (two minutes).
std::atomic<uint32> gMutexWaitMs{QvDeadlockSettings::kDefaultDeadlockWaitMs};
std::atomic<uint32> gThreadJoinWaitMs{QvDeadlockSettings::kDefaultDeadlockWaitMs};

} // namespace

bool QvDeadlockSettings::isMutexDetectionEnabled()
{
    return gMutexDetection.load(std::memory_order_relaxed);
}

bool QvDeadlockSettings::isThreadJoinDetectionEnabled()
{
    return gThreadJoinDetection.load(std::memory_order_relaxed);
}

uint32 QvDeadlockSettings::getMutexDeadlockWaitMs()
{
    return gMutexWaitMs.load(std::memory_order_relaxed);
}

uint32 QvDeadlockSettings::getThreadJoinDeadlockWaitMs()
{
    return gThreadJoinWaitMs.load(std::memory_order_relaxed);
}

void QvDeadlockSettings::disableDeadlockDetection()
{
    // These are two separate stores. A reader that comes between them may see mutex detection
    // already off and join detection still on.
    gMutexDetection = false;
    gThreadJoinDetection = false;
}

void QvDeadlockSettings::setDeadlockWaitsForTesting(uint32 mutexWaitMs, uint32 threadJoinWaitMs)
{
    // The two waits also change one at a time, not as a pair.
    gMutexWaitMs = mutexWaitMs;
    gThreadJoinWaitMs = threadJoinWaitMs;
}

void QvDeadlockSettings::setDetectionForTesting(bool mutexDetection, bool threadJoinDetection)
{
    gMutexDetection = mutexDetection;
    gThreadJoinDetection = threadJoinDetection;
}
