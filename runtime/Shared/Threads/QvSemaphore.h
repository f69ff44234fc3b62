#pragma once
// A counting semaphore: a satisfied wait takes one from the count, signal adds
// some back. The count can reach 2147483647.

#include "runtime/Shared/Threads/QvSync.h"

class QvSemaphore : public QvSync
{
public:
    // A failure to create it is an assertion and leaves a null handle.
    explicit QvSemaphore(const QvChar* name = nullptr, int32 initialCount = 0, int32 scope = 0,
                         int32 securitySelector = 0);
    ~QvSemaphore() override;

    // Adds count: eNoError; eSomeError (after an assertion) when the count is
    // not positive or would pass the maximum; eNotInitialized (3000) on a null
    // handle.
    QvResult signal(int32 count);
    // eNoError when one was taken, eTimeout, eWaitAbandoned, eWaitFailed (after
    // an assertion), eNotInitialized (3000) on a null handle.
    QvResult wait(uint32 ms);
};
