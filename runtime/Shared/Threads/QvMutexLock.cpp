/*
 * Counts the successful locks of a QvMutex so that unlock and the destructor release only what was
 * taken.
 */
#include "runtime/Shared/Threads/QvMutexLock.h"

#include <new>

namespace {

// An abandoned mutex is owned by the caller all the same, so it counts as held.
bool isHeld(const QvResult& result)
{
    return result.getCode() == QvError::eNoError || result.getCode() == QvThreadError::eWaitAbandoned;
}

} // namespace

QvMutexLock::QvMutexLock(QvMutex& mutex) : _mutex(mutex)
{
    if (isHeld(_mutex.lock())) _count = 1;
}

QvMutexLock::~QvMutexLock()
{
    if (_count > 0) _mutex.unlock();
}

QvResult QvMutexLock::lock()
{
    QvResult answer = _mutex.lock();
    if (isHeld(answer)) ++_count;
    return answer;
}

QvResult QvMutexLock::unlock()
{
    if (_count <= 0) return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    QvResult answer = _mutex.unlock();
    if (answer.succeeded()) --_count;
    return answer;
}

std::shared_ptr<QvMutexLock> QvMutexLock::createShared(QvMutex& mutex)
{
    // make_shared allocates before the constructor runs, so on bad_alloc the mutex was never
    // locked.
    try {
        return std::make_shared<QvMutexLock>(mutex);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
