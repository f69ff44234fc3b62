/*
 * Per-thread record reached through a thread_local pointer and stored under a thread-specific key
 * whose destructor ends and deletes it at thread exit; ending abandons the mutexes still listed as
 * owned.
 */
#include "platform/sync/ThreadRecord.h"

#include "platform/sync/Mutex.h"

#include <atomic>
#include <pthread.h>
#include <unistd.h>

namespace platform::sync {

namespace {

thread_local ThreadRecord* t_record = nullptr;

pthread_key_t recordKey(void (*destroy)(void*))
{
    static const pthread_key_t key = [destroy] {
        pthread_key_t created;
        pthread_key_create(&created, destroy);
        return created;
    }();
    return key;
}

// Starts at 1; fetch_add returns the value before the increment, so the first reserved number is
// 1.
std::atomic<uint32_t> g_nextSerialNumber{1};

} // namespace

ThreadRecord::ThreadRecord(uint32_t serialNumber) : _id(static_cast<uint32_t>(gettid())), _serialNumber(serialNumber)
{
}

ThreadRecord& ThreadRecord::current()
{
    if (t_record == nullptr) makeCurrent(reserveSerialNumber());
    return *t_record;
}

uint32_t ThreadRecord::reserveSerialNumber()
{
    return g_nextSerialNumber.fetch_add(1);
}

ThreadRecord& ThreadRecord::makeCurrent(uint32_t reservedSerialNumber)
{
    t_record = new ThreadRecord(reservedSerialNumber);
    pthread_setspecific(recordKey(&ThreadRecord::_destroy), t_record);
    return *t_record;
}

void ThreadRecord::_destroy(void* record)
{
    auto* ending = static_cast<ThreadRecord*>(record);
    ending->endThread();
    // Keeps a later current() on this thread from returning the deleted record.
    if (t_record == ending) t_record = nullptr;
    delete ending;
}

void ThreadRecord::addOwnedMutex(const std::shared_ptr<Mutex>& mutex)
{
    // An entry at the same address can only be left from a mutex destroyed while owned.
    removeOwnedMutex(mutex.get());
    _ownedMutexes.push_back({mutex.get(), mutex});
}

void ThreadRecord::removeOwnedMutex(const Mutex* mutex)
{
    std::erase_if(_ownedMutexes, [mutex](const OwnedMutex& owned) { return owned.address == mutex; });
}

void ThreadRecord::endThread()
{
    std::vector<OwnedMutex> owned;
    // Taking the list out empties it, so a second endThread does not abandon these again;
    // _abandonBy skips mutexes the thread no longer owns.
    owned.swap(_ownedMutexes);
    for (const OwnedMutex& entry : owned) {
        if (std::shared_ptr<Mutex> mutex = entry.mutex.lock()) mutex->_abandonBy(_id);
    }
    _messageQueue.reset();
    _impersonationToken.reset();
}

} // namespace platform::sync
