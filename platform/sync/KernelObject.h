#pragma once
// The waitable core behind every kernel-object stand-in: events, mutexes,
// semaphores, threads and message queues derive from it, so that one wait can
// cover objects of every kind, any or all of them (see Wait.h).
//
// Objects are always held by std::shared_ptr: a shared pointer is a handle,
// copying it duplicates the handle, and the object goes away with its last
// handle. A named object leaves the name table then as well.
//
// A derived class keeps its state under _stateLock, answers the two hooks
// below (called by the waits with _stateLock held) and calls _wakeWaiters()
// after every change that may satisfy a wait.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::sync {

class Waiter;
class WaitOperation;
class NameTable;

class KernelObject : public std::enable_shared_from_this<KernelObject>
{
public:
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject();

protected:
    KernelObject() = default;

    // True when a wait by the given thread would be satisfied now.
    virtual bool _isSignalledFor(uint32_t threadId) const = 0;
    // Takes the object for the given thread, which is the calling thread; only
    // called when _isSignalledFor answered true under the same lock. Answers
    // true when the object was an abandoned mutex.
    virtual bool _acquireFor(uint32_t threadId) = 0;

    // Pokes every waiting thread; call with _stateLock held.
    void _wakeWaiters();

    mutable std::mutex _stateLock;

private:
    friend class WaitOperation;
    friend class NameTable;

    std::vector<Waiter*> _waiters;   // guarded by _stateLock
    std::u16string _nameTableKey;    // set once by the name table; empty when unnamed
};

} // namespace platform::sync
