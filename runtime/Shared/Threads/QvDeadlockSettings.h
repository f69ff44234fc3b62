#pragma once
// The process-wide deadlock-detection settings read by QvMutex::lock and by the
// infinite joins of QvThread. Both switches are on by default; the runtime
// globals turn them off at start-up when the runtime setting
// DisableDeadlockDetection is non-zero. A lock or join that waits longer than
// its deadlock wait reports the deadlock once and then waits on without limit.

#include "runtime/Shared/Code/QvTypes.h"

class QvDeadlockSettings
{
public:
    QvDeadlockSettings() = delete;

    static constexpr uint32 kDefaultDeadlockWaitMs = 120000;
    // A wait that lasted this much longer than the deadlock wait means the
    // machine was suspended, not that the program deadlocked.
    static constexpr uint32 kSuspendSlackMs = 4000;

    static bool isMutexDetectionEnabled();
    static bool isThreadJoinDetectionEnabled();
    static uint32 getMutexDeadlockWaitMs();
    static uint32 getThreadJoinDeadlockWaitMs();

    // Turns off both switches (start-up, DisableDeadlockDetection non-zero).
    static void disableDeadlockDetection();

    // --- For tests: the waits shortened, the switches put back. ---
    static void setDeadlockWaitsForTesting(uint32 mutexWaitMs, uint32 threadJoinWaitMs);
    static void setDetectionForTesting(bool mutexDetection, bool threadJoinDetection);
};
