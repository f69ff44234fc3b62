/*
 * Hands permits between schedulers. acquire takes a free permit under the critical section or
 * queues a triggered task. release passes a permit to the first waiter by firing that waiter's
 * task. The task's run checks again, under the lock, that its grant is still signalled before
 * calling onGranted. _free, _waiting and _signalled hold all the state and change only under
 * _lock, while scheduler calls and onGranted come after the lock is released.
 */
#include "sockets/JScheduler/JAsyncSemaphore.h"

#include <algorithm>

#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JAsyncSemaphoreLock.h"

namespace sockets::jscheduler {

JAsyncSemaphore::JSemaphoreTask::JSemaphoreTask(JAsyncSemaphore& semaphore, JAsyncSemaphoreLock& lock,
                                                IScheduler& scheduler)
    : JTriggeredTaskBase(u"JSemaphoreTask", true), _semaphore(semaphore), _lock(&lock), _scheduler(scheduler)
{
}

void JAsyncSemaphore::JSemaphoreTask::run(IScheduler&)
{
    // Runs on the waiter's own scheduler thread; whether the grant still stands is decided inside
    // _grantSignalled.
    _semaphore._grantSignalled(*this);
}

JAsyncSemaphore::JAsyncSemaphore(int32 permits)
    : _free(permits)
{
}

void JAsyncSemaphore::acquire(IScheduler& scheduler, JAsyncSemaphoreLock& lock)
{
    std::shared_ptr<JSemaphoreTask> waiter;
    {
        QvCriticalSectionLock guard(_lock);
        // Testing and taking the permit under the lock keeps two schedulers from taking the same
        // one.
        if (_free > 0) {
            --_free;
        } else {
            waiter = std::make_shared<JSemaphoreTask>(*this, lock, scheduler);
            // Queued while the lock is held, so a concurrent release can already find this waiter.
            _waiting.push_back(waiter);
        }
    }
    if (waiter) {
        // A release on another thread may already have set the trigger: the task
        // then runs in this scheduler's next triggered phase.
        scheduler.addTriggeredTask(waiter, waiter->getTrigger());
    } else {
        lock.onGranted();
    }
}

void JAsyncSemaphore::release(JAsyncSemaphoreLock& lock)
{
    std::shared_ptr<JSemaphoreTask> withdrawn;
    std::shared_ptr<JSemaphoreTask> next;
    {
        QvCriticalSectionLock guard(_lock);
        // A lock found among the waiters held no permit, so nothing is passed on; otherwise it had
        // a signalled grant or held a permit, and exactly one permit is passed on.
        withdrawn = _takeTaskOf(_waiting, &lock);
        if (!withdrawn) {
            // A grant signalled but not run yet: its permit goes back now, once.
            withdrawn = _takeTaskOf(_signalled, &lock);
            // Example: with _free 0, a holder that releases while one lock waits moves that waiter
            // to _signalled and fires it; with no waiter, _free goes from 0 to 1.
            next = _passPermitOn();
        }
    }
    // The lock's own scheduler thread: its grant must never run now.
    if (withdrawn) withdrawn->getScheduler().removeTask(withdrawn);
    // Firing sets the trigger outside the lock; the waiter's scheduler, possibly on another
    // thread, runs the grant in a later triggered phase.
    if (next) next->fire();
}

int32 JAsyncSemaphore::getFreeCount()
{
    QvCriticalSectionLock guard(_lock);
    // Only a snapshot: other threads may change the count right after the lock is dropped.
    return _free;
}

std::shared_ptr<JAsyncSemaphore::JSemaphoreTask> JAsyncSemaphore::_passPermitOn()
{
    if (_waiting.empty()) {
        ++_free;
        return nullptr;
    }
    // The front is the longest waiter, since acquire appends.
    std::shared_ptr<JSemaphoreTask> first = std::move(_waiting.front());
    _waiting.erase(_waiting.begin());
    _signalled.push_back(first);
    return first;
}

std::shared_ptr<JAsyncSemaphore::JSemaphoreTask> JAsyncSemaphore::_takeTaskOf(TaskList& tasks,
                                                                              const JAsyncSemaphoreLock* lock)
{
    // Matches by lock address; only the first task of that lock is taken.
    const auto found = std::find_if(tasks.begin(), tasks.end(), [lock](const std::shared_ptr<JSemaphoreTask>& task) {
        return task->getLock() == lock;
    });
    if (found == tasks.end()) return nullptr;
    std::shared_ptr<JSemaphoreTask> task = std::move(*found);
    tasks.erase(found);
    return task;
}

void JAsyncSemaphore::_grantSignalled(JSemaphoreTask& task)
{
    bool granted = false;
    {
        QvCriticalSectionLock guard(_lock);
        const auto found = std::find_if(_signalled.begin(), _signalled.end(),
                                        [&task](const std::shared_ptr<JSemaphoreTask>& item) { return item.get() == &task; });
        // A task missing from _signalled was withdrawn by release, which already passed its permit
        // on; granting it now would count that permit twice.
        if (found != _signalled.end()) {
            _signalled.erase(found);
            granted = true;
        }
    }
    // onGranted runs after the guard's scope has ended, so the semaphore's lock is no longer held.
    if (granted) task.getLock()->onGranted();
}

} // namespace sockets::jscheduler
