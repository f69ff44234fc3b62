/*
 * Forwards to a std::recursive_mutex, which reports no failure, so both calls answer eNoError.
 */
#include "runtime/Shared/Threads/QvCriticalSection.h"

QvResult QvCriticalSection::lock()
{
    _section.lock();
    return QvResult(QvError::eNoError);
}

QvResult QvCriticalSection::unlock()
{
    _section.unlock();
    return QvResult(QvError::eNoError);
}
