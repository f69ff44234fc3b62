/*
 * Implements the semaphore-based condition. A wait counts itself in under an internal section,
 * releases the caller's lock, waits on the inherited semaphore and then takes the lock again. A
 * broadcast posts one semaphore unit per counted waiter and then waits on the _acknowledged event,
 * which the last waiter to leave during that broadcast sets. _waiterCount and _broadcasting are
 * the state the two paths share, changed under _internalSection.
 */
#include "runtime/Shared/Threads/QvCondition.h"

#include "runtime/Shared/Debugging/QvDebug.h"

QvCondition::QvCondition() : QvSemaphore(nullptr, 0), _acknowledged(nullptr, 0) {}

QvCondition::~QvCondition() = default;

QvResult QvCondition::wait(QvCriticalSection& section, uint32 ms)
{
    return _waitReleasing(section, ms);
}

QvResult QvCondition::waitWithMutex(QvMutex& mutex, uint32 ms)
{
    return _waitReleasing(mutex, ms);
}

template <typename Lock>
QvResult QvCondition::_waitReleasing(Lock& held, uint32 ms)
{
    // The handle of _acknowledged is what stands for the condition having been made.
    if (!_acknowledged.getHandle()) {
        QvDebug::logAssertionFormat(u"NULL condition handle", QvDebug::locationText(QV_LOCATION).getText());
        return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
    }
    _internalSection.lock();
    // The waiter is counted before the caller's lock is released, so a signal or broadcast made
    // after that release already sees it.
    ++_waiterCount;
    _internalSection.unlock();

    held.unlock();
    const QvResult woken = QvSemaphore::wait(ms);

    _internalSection.lock();
    const int32 left = --_waiterCount;
    // Every leaving waiter counts down, including one that timed out. Only the one that brings the
    // count to 0 while a broadcast runs sets the event.
    if (_broadcasting && left == 0) _acknowledged.set();
    _internalSection.unlock();

    // The caller's lock is taken again only after the internal section is left, so this code never
    // holds both at once.
    held.lock();
    return woken;
}

QvResult QvCondition::signal()
{
    // This is read without the internal section. A waiter that counts itself in just after this
    // read gets no unit from this call.
    if (_waiterCount.load() > 0) return QvSemaphore::signal(1);
    return QvResult(QvError::eNoError);
}

QvResult QvCondition::broadcast()
{
    if (!_acknowledged.getHandle()) {
        QvDebug::logAssertionFormat(u"NULL condition handle", QvDebug::locationText(QV_LOCATION).getText());
        return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
    }
    _internalSection.lock();
    const int32 waiters = _waiterCount.load();
    // The flag is set only when someone waits, so waiters never set the event outside a broadcast.
    if (waiters > 0) _broadcasting = true;
    _internalSection.unlock();
    if (waiters == 0) return QvResult(QvError::eNoError);

    // One unit is posted per waiter counted just now. For example, with 3 waiters this signals 3,
    // and the third to leave sets _acknowledged.
    QvResult answer = QvSemaphore::signal(waiters);
    if (answer.succeeded()) {
        // Any answer other than eNoError, eTimeout or eSomeError becomes eWaitFailed.
        const int32 acknowledged = _acknowledged.wait(kBroadcastAcknowledgeMs).getCode();
        if (acknowledged == QvError::eNoError) {
            answer = QvResult(QvError::eNoError);
        } else if (acknowledged == QvError::eTimeout) {
            answer = QvResult::errorReturned(QvError::eTimeout, QV_LOCATION);
        } else if (acknowledged == QvError::eSomeError) {
            answer = QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
        } else {
            answer = QvResult::errorReturned(QvThreadError::eWaitFailed, QV_LOCATION);
        }
    }
    _internalSection.lock();
    // The flag is cleared whatever the answer, including when the signal failed.
    _broadcasting = false;
    _internalSection.unlock();
    return answer;
}
