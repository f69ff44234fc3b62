// Timers on libevent's timer heap, for the timer comparisons: each round arms
// one timer per delay (microseconds on the real clock) and fires them all.
// Only arming and firing count; the wait for the longest delay to pass does not.
#pragma once

#include <event2/event.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace qvbench {

class LibeventTimers
{
public:
    explicit LibeventTimers(std::vector<std::int64_t> delays)
        : _delays(std::move(delays)), _base(event_base_new()), _storage(_delays.size() * event_get_struct_event_size())
    {
    }
    ~LibeventTimers() { event_base_free(_base); }
    LibeventTimers(const LibeventTimers&) = delete;
    LibeventTimers& operator=(const LibeventTimers&) = delete;

    // Seconds spent arming and firing.
    double armAndRun()
    {
        using Clock = std::chrono::steady_clock;
        _fired = 0;
        const size_t count = _delays.size();
        for (size_t index = 0; index < count; ++index) {
            event_assign(eventAt(index), _base, -1, 0, &LibeventTimers::onTimer, this);
        }
        const auto start = Clock::now();
        for (size_t index = 0; index < count; ++index) {
            const timeval delay{0, static_cast<suseconds_t>(_delays[index])};
            event_add(eventAt(index), &delay);
        }
        const auto armed = Clock::now();
        const std::int64_t longest = _delays.empty() ? 0 : *std::max_element(_delays.begin(), _delays.end());
        // Not timed: the real clock must pass the longest delay.
        std::this_thread::sleep_until(start + std::chrono::microseconds(longest + 1000));
        const auto firing = Clock::now();
        while (_fired < count) event_base_loop(_base, EVLOOP_NONBLOCK);
        return std::chrono::duration<double>(armed - start).count() +
               std::chrono::duration<double>(Clock::now() - firing).count();
    }
    size_t fired() const { return _fired; }

private:
    static void onTimer(evutil_socket_t, short, void* self) { ++static_cast<LibeventTimers*>(self)->_fired; }
    event* eventAt(size_t index)
    {
        return reinterpret_cast<event*>(_storage.data() + index * event_get_struct_event_size());
    }

    std::vector<std::int64_t> _delays;
    event_base* _base;
    std::vector<unsigned char> _storage;
    size_t _fired = 0;
};

} // namespace qvbench
