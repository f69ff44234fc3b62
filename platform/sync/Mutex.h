#pragma once
// Stand-in for a Win32 mutex: owned by one thread at a time, recursive for its
// owner (each acquisition needs its own release). When the owner thread ends
// while owning it, the mutex is abandoned: the next thread to acquire it gets
// kWaitAbandoned0 (+ its index) instead of kWaitObject0, once.

#include "platform/sync/KernelObject.h"
#include "platform/sync/NameTable.h"

#include <string_view>

namespace platform::sync {

class ThreadRecord;

class Mutex final : public KernelObject
{
public:
    // CreateMutexW, not owned.
    static Created<Mutex> create(std::u16string_view name);

    Mutex() = default;

    // ReleaseMutex: kErrorSuccess, or kErrorNotOwner when the calling thread
    // does not own the mutex (nothing changes then).
    uint32_t release();

    // The owning thread's id, 0 when free. For diagnostics: it may change at once.
    uint32_t ownerThreadId() const;

protected:
    bool _isSignalledFor(uint32_t threadId) const override;
    bool _acquireFor(uint32_t threadId) override;

private:
    friend class ThreadRecord;

    // The owner thread ended: frees the mutex and marks it abandoned.
    void _abandonBy(uint32_t threadId);

    uint32_t _owner = 0;        // guarded by _stateLock
    uint32_t _recursion = 0;    // guarded by _stateLock
    bool _abandoned = false;    // guarded by _stateLock
};

} // namespace platform::sync
