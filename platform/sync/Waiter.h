#pragma once
// One thread's wake-up flag while it waits on kernel objects. Objects poke every
// waiter registered with them when their state changes; the waiter then looks
// at all its objects again. Arming before looking means no poke is lost.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::sync {

class Waiter
{
public:
    using Clock = std::chrono::steady_clock;

    Waiter() = default;
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Forgets earlier pokes; call before inspecting the objects.
    void arm();
    // Wakes the waiting thread. Called with the poking object's state lock held.
    void poke();
    // Blocks until poked (true) or until the deadline (false). No deadline: until poked.
    bool sleep(const Clock::time_point* deadline);

private:
    std::mutex _lock;
    std::condition_variable _wakeUp;
    bool _poked = false;
};

} // namespace platform::sync
