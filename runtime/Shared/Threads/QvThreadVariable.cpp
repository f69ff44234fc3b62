/*
 * Maps thread-local slots onto POSIX thread-specific keys. allocate creates a key and returns it
 * as an int32 slot, and release, get and set cast the slot back to pthread_key_t. Each method
 * refuses kNoSlot before calling pthread.
 */
#include "runtime/Shared/Threads/QvThreadVariable.h"

#include <pthread.h>

QvResult QvThreadVariable::allocate(int32& slot, Destructor destructor)
{
    pthread_key_t key = 0;
    const int error = pthread_key_create(&key, destructor);
    if (error != 0) {
        // A failed allocation leaves kNoSlot, so a later get or set answers eNotInitialized. Any
        // create error is reported as eNoMemory.
        slot = kNoSlot;
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    slot = static_cast<int32>(key);
    return QvResult(QvError::eNoError);
}

QvResult QvThreadVariable::release(int32 slot)
{
    if (slot == kNoSlot) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    const int error = pthread_key_delete(static_cast<pthread_key_t>(slot));
    if (error != 0) return QvResult::fromCrtError(u"pthread_key_delete", error);
    return QvResult(QvError::eNoError);
}

QvResult QvThreadVariable::get(int32 slot, void*& value)
{
    // Cleared first, so every early return hands back null.
    value = nullptr;
    if (slot == kNoSlot) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
    value = pthread_getspecific(static_cast<pthread_key_t>(slot));
    if (!value) return QvResult(QvError::eNotInitialized);
    return QvResult(QvError::eNoError);
}

QvResult QvThreadVariable::set(int32 slot, void* value)
{
    if (slot == kNoSlot) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
    const int error = pthread_setspecific(static_cast<pthread_key_t>(slot), value);
    if (error != 0) return QvResult::fromCrtError(u"pthread_setspecific", error);
    return QvResult(QvError::eNoError);
}
