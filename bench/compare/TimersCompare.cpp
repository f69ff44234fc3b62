// Timers with random delays, armed then run, against libevent's timer heap.
// Both sides arm the same count of timers with delays drawn from the same
// range (milliseconds on the scheduler's injected clock, microseconds on
// libevent's real clock) and then fire them all. Timer objects are made before
// the clock starts on both sides; only arming and firing are timed (libevent's
// wait for the last delay to pass is not).

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "LibeventTimers.h"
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

} // namespace

int main()
{
    qvbench::warmHeap();
    for (size_t count : {size_t{10000}, size_t{30000}, size_t{100000}}) {
        const std::vector<uint32> delays = randomDelays(count);
        ProjectTimers project(delays);
        qvbench::LibeventTimers peer(std::vector<std::int64_t>(delays.begin(), delays.end()));
        char work[64];
        std::snprintf(work, sizeof work, "timers, random delays, %zuk armed then run", count / 1000);
        qvbench::printRow(qvbench::compareSelfTimed(
                              work, [&] { return project.armAndRun(); }, [&] { return peer.armAndRun(); }),
                          "libevent");
    }
    return 0;
}
