// Timers with random delays, armed then run, against libevent's timer heap.
// Both sides arm the same count of timers with delays drawn from the same
// range (milliseconds on the scheduler's injected clock, microseconds on
// libevent's real clock) and then fire them all. Timer objects are made before
// the clock starts on both sides; only arming and firing are timed (libevent's
// wait for the last delay to pass is not).

#include <event2/event.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "SideBySide.h"
#include "bench/ManualSchedulerClock.h"
#include "sockets/JScheduler/JScheduler.h"

namespace {

using namespace sockets::jscheduler;
using Clock = std::chrono::steady_clock;

constexpr uint32 kLongestDelay = 10000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class CountingTask final : public ISchedulerTask
{
public:
    explicit CountingTask(size_t& fired) : _fired(fired) {}
    void run(IScheduler&) override { ++_fired; }

private:
    size_t& _fired;
};

std::vector<uint32> randomDelays(size_t count)
{
    std::mt19937 generator(static_cast<unsigned>(count));
    std::uniform_int_distribution<uint32> delay(1, kLongestDelay);
    std::vector<uint32> delays(count);
    for (uint32& value : delays) value = delay(generator);
    return delays;
}

class ProjectTimers
{
public:
    explicit ProjectTimers(const std::vector<uint32>& delays)
        : _delays(delays), _clock(std::make_shared<qvbench::ManualSchedulerClock>()), _scheduler(_clock)
    {
        for (size_t index = 0; index < delays.size(); ++index) {
            _tasks.push_back(std::make_shared<CountingTask>(_fired));
        }
    }

    double armAndRun()
    {
        _fired = 0;
        const auto start = Clock::now();
        for (size_t index = 0; index < _tasks.size(); ++index) _scheduler.scheduleTask(_tasks[index], _delays[index]);
        _clock->now += kLongestDelay;
        _scheduler.runOnce(0);
        const double seconds = secondsSince(start);
        if (_fired != _tasks.size()) std::fprintf(stderr, "scheduler fired %zu of %zu\n", _fired, _tasks.size());
        return seconds;
    }

private:
    const std::vector<uint32>& _delays;
    size_t _fired = 0;
    std::vector<std::shared_ptr<ISchedulerTask>> _tasks;
    // Lives across rounds, as libevent's base does.
    std::shared_ptr<qvbench::ManualSchedulerClock> _clock;
    JScheduler _scheduler;
};

class LibeventTimers
{
public:
    explicit LibeventTimers(const std::vector<uint32>& delays)
        : _delays(delays), _base(event_base_new()), _storage(delays.size() * event_get_struct_event_size())
    {
    }
    ~LibeventTimers() { event_base_free(_base); }
    LibeventTimers(const LibeventTimers&) = delete;
    LibeventTimers& operator=(const LibeventTimers&) = delete;

    double armAndRun()
    {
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
        const double arming = secondsSince(start);
        // Not timed: the real clock must pass the longest delay.
        std::this_thread::sleep_until(start + std::chrono::microseconds(kLongestDelay + 1000));
        const auto firing = Clock::now();
        while (_fired < count) event_base_loop(_base, EVLOOP_NONBLOCK);
        return arming + secondsSince(firing);
    }

private:
    static void onTimer(evutil_socket_t, short, void* self) { ++static_cast<LibeventTimers*>(self)->_fired; }
    event* eventAt(size_t index)
    {
        return reinterpret_cast<event*>(_storage.data() + index * event_get_struct_event_size());
    }

    const std::vector<uint32>& _delays;
    event_base* _base;
    std::vector<unsigned char> _storage;
    size_t _fired = 0;
};

} // namespace

int main()
{
    qvbench::warmHeap();
    for (size_t count : {size_t{10000}, size_t{30000}, size_t{100000}}) {
        const std::vector<uint32> delays = randomDelays(count);
        ProjectTimers project(delays);
        LibeventTimers peer(delays);
        char work[64];
        std::snprintf(work, sizeof work, "timers, random delays, %zuk armed then run", count / 1000);
        qvbench::printRow(qvbench::compareSelfTimed(
                              work, [&] { return project.armAndRun(); }, [&] { return peer.armAndRun(); }),
                          "libevent");
    }
    return 0;
}
