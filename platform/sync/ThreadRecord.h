#pragma once
// What the stand-ins keep per thread: the thread id, the waiter used by every
// wait of the thread, the mutexes it owns (abandoned when the thread ends),
// its message queue and the token it impersonates.
//
// The record lives on the heap and is ended by a thread-specific-data
// destructor, which runs after the thread's C++ thread_local destructors, so
// those may still lock mutexes and wait.

#include "platform/sync/Waiter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::security {
class Token;
}

namespace platform::sync {

class KernelObject;
class Mutex;

class ThreadRecord
{
public:
    // The calling thread's record, made on first use.
    static ThreadRecord& current();
    // A serial number taken for a thread about to be made, so that threads are
    // numbered in the order their creators made them, however the new threads
    // are scheduled.
    static uint32_t reserveSerialNumber();
    // Makes the calling thread's record with the serial number its creator
    // reserved; the thread has no record yet.
    static ThreadRecord& makeCurrent(uint32_t reservedSerialNumber);

    ThreadRecord(const ThreadRecord&) = delete;
    ThreadRecord& operator=(const ThreadRecord&) = delete;

    // The Linux thread id (gettid), used as the Win32 thread id.
    uint32_t id() const { return _id; }
    // A number unique to this thread within the process, counted from 1 in
    // the order threads first ask for it.
    uint32_t serialNumber() const { return _serialNumber; }
    Waiter& waiter() { return _waiter; }

    void addOwnedMutex(const std::shared_ptr<Mutex>& mutex);
    void removeOwnedMutex(const Mutex* mutex);

    std::shared_ptr<KernelObject>& messageQueue() { return _messageQueue; }
    std::shared_ptr<security::Token>& impersonationToken() { return _impersonationToken; }

    // The thread is ending: abandons the mutexes it still owns, drops its
    // message queue and its impersonation. Runs again harmlessly if the thread
    // uses any of them later.
    void endThread();

private:
    explicit ThreadRecord(uint32_t serialNumber);
    static void _destroy(void* record);

    uint32_t _id;
    uint32_t _serialNumber;
    Waiter _waiter;
    struct OwnedMutex
    {
        const Mutex* address;          // identifies the entry without touching the mutex
        std::weak_ptr<Mutex> mutex;
    };

    std::vector<OwnedMutex> _ownedMutexes;   // touched by this thread only
    std::shared_ptr<KernelObject> _messageQueue;
    std::shared_ptr<security::Token> _impersonationToken;
};

} // namespace platform::sync
