/*
 * Carries one user's claim on a semaphore through its states. acquire marks the lock waiting and
 * asks the semaphore. The grant turns waiting into held and is passed on to the user. release, or
 * the destructor, hands back whatever the lock still has: a pending wait or a held permit.
 */
#include "sockets/JScheduler/JAsyncSemaphoreLock.h"

#include "sockets/JScheduler/JAsyncSemaphore.h"

namespace sockets::jscheduler {

JAsyncSemaphoreLock::JAsyncSemaphoreLock(std::shared_ptr<JAsyncSemaphore> semaphore, ISemaphoreListener* user)
    : _semaphore(std::move(semaphore)), _user(user)
{
}

JAsyncSemaphoreLock::~JAsyncSemaphoreLock()
{
    // A lock destroyed while waiting or holding still returns its claim, so the semaphore is never
    // left with a claim from an object that no longer exists.
    release();
}

void JAsyncSemaphoreLock::acquire(IScheduler& scheduler)
{
    // A second permit would be given back only once.
    if (_waiting || _held) return;
    _waiting = true;
    // _waiting is set before the call because a free permit is granted inside it, and onGranted
    // checks _waiting to decide whether to keep the permit.
    _semaphore->acquire(scheduler, *this);
}

void JAsyncSemaphoreLock::onGranted()
{
    // A grant that reaches a lock which is no longer waiting (for example after release withdrew
    // the wait) goes straight back to the semaphore, so an idle lock never keeps a permit.
    if (!_waiting) {
        _semaphore->release(*this);
        return;
    }
    _waiting = false;
    _held = true;
    if (_user != nullptr) _user->onGranted();
}

void JAsyncSemaphoreLock::release()
{
    if (_waiting) {
        _waiting = false;
        _semaphore->release(*this);
    } else if (_held) {
        _held = false;
        _semaphore->release(*this);
    }
}

} // namespace sockets::jscheduler
