/*
 * Wake-up flag for one waiting thread: arm clears it, poke sets it and notifies, and sleep blocks
 * until it is set or the deadline passes.
 */
#include "platform/sync/Waiter.h"

namespace platform::sync {

void Waiter::arm()
{
    std::lock_guard guard(_lock);
    _poked = false;
}

void Waiter::poke()
{
    {
        std::lock_guard guard(_lock);
        _poked = true;
    }
    _wakeUp.notify_one();
}

bool Waiter::sleep(const Clock::time_point* deadline)
{
    std::unique_lock guard(_lock);
    if (deadline == nullptr) {
        _wakeUp.wait(guard, [this] { return _poked; });
        return true;
    }
    return _wakeUp.wait_until(guard, *deadline, [this] { return _poked; });
}

} // namespace platform::sync
