#pragma once
// Holds a QvCriticalSection for a block; unlock leaves it early.

#include "runtime/Shared/Threads/QvCriticalSection.h"

class QvCriticalSectionLock
{
public:
    explicit QvCriticalSectionLock(QvCriticalSection& section);
    // Leaves once when the section is held.
    ~QvCriticalSectionLock();
    QvCriticalSectionLock(const QvCriticalSectionLock&) = delete;
    QvCriticalSectionLock& operator=(const QvCriticalSectionLock&) = delete;

    // Enters again: eNoError.
    QvResult lock();
    // Leaves once: eNoError; eSomeError when the section is not held.
    QvResult unlock();
    bool isLocked() const { return _count > 0; }

private:
    QvCriticalSection& _section;
    int32 _count = 0;
};
