/*
 * Stores borrowed QvSync pointers in add order and passes the filled prefix of the array to
 * QvSync::waitForMany.
 */
#include "runtime/Shared/Threads/QvSyncGroup.h"

QvResult QvSyncGroup::add(QvSync* object, uint32* index)
{
    if (object == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (_count >= kCapacity) return QvResult::errorReturned(QvError::eTooMany, QV_LOCATION);
    // The slot given here is the index a later wait reports for this object.
    if (index != nullptr) *index = _count;
    _entries[_count++] = object;
    return QvResult(QvError::eNoError);
}

QvResult QvSyncGroup::wait(uint32 ms, bool waitAll, uint32* index)
{
    if (_count == 0) return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
    return QvSync::waitForMany(_entries.data(), _count, ms, waitAll, false, index);
}
