#pragma once
// One user's hold on a JAsyncSemaphore: idle -> waiting (acquire) -> held (grant,
// told to the user) -> idle (release). Lives on one scheduler thread; releasing
// or destroying it in any state gives back exactly what it took.

#include <memory>

#include "sockets/JScheduler/ISemaphoreListener.h"

namespace sockets::jscheduler {

class IScheduler;
class JAsyncSemaphore;

class JAsyncSemaphoreLock final : public ISemaphoreListener
{
public:
    // The user (plain pointer) hears the grant and outlives the lock's wait.
    JAsyncSemaphoreLock(std::shared_ptr<JAsyncSemaphore> semaphore, ISemaphoreListener* user);
    ~JAsyncSemaphoreLock() override;
    JAsyncSemaphoreLock(const JAsyncSemaphoreLock&) = delete;
    JAsyncSemaphoreLock& operator=(const JAsyncSemaphoreLock&) = delete;

    // Asks for a permit; a free one is granted before acquire returns. Nothing
    // while the lock already waits or holds one.
    void acquire(IScheduler& scheduler);
    // The grant: the user's onGranted, or the permit straight back when the lock
    // no longer waits.
    void onGranted() override;
    // Withdraws the wait or gives the permit back; nothing when idle.
    void release();

    bool isWaiting() const { return _waiting; }
    bool isHeld() const { return _held; }

private:
    std::shared_ptr<JAsyncSemaphore> _semaphore;
    ISemaphoreListener* _user;
    bool _waiting = false;
    bool _held = false;
};

} // namespace sockets::jscheduler
