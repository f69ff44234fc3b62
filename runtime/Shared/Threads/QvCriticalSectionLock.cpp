/*
 * The lock counts its own entries into the section, so unlock never leaves more often than this
 * object entered.
 */
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"

QvCriticalSectionLock::QvCriticalSectionLock(QvCriticalSection& section) : _section(section)
{
    if (_section.lock().succeeded()) _count = 1;
}

QvCriticalSectionLock::~QvCriticalSectionLock()
{
    if (_count > 0) _section.unlock();
}

QvResult QvCriticalSectionLock::lock()
{
    QvResult answer = _section.lock();
    if (answer.succeeded()) ++_count;
    return answer;
}

QvResult QvCriticalSectionLock::unlock()
{
    // With no entry of its own, the lock refuses instead of leaving a section that another owner
    // may hold.
    if (_count <= 0) return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    QvResult answer = _section.unlock();
    if (answer.succeeded()) --_count;
    return answer;
}
