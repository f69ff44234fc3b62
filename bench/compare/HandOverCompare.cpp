// A task handed from another thread to an event loop that waits 20 ms per
// turn, against libevent's cross-thread activation (event_active with pthread
// support, which wakes its loop through a notify descriptor). Each round hands
// over 200 tasks, one at a time, at random points of the loop's wait, and
// answers the median time from the hand-over to the start of the task.

#include <event2/event.h>
#include <event2/thread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "SideBySide.h"
#include "sockets/JScheduler/JSchedulerDriver.h"

namespace {

using namespace sockets::jscheduler;
using Clock = std::chrono::steady_clock;

constexpr uint32 kLoopTimeoutMs = 20;
constexpr int kHandOversPerRound = 200;

// Where the handing thread waits for the task to have started.
struct Arrival
{
    std::atomic<int64_t> startedAtNs{0};

    void mark() { startedAtNs.store(Clock::now().time_since_epoch().count(), std::memory_order_release); }
    double waitSecondsSince(Clock::time_point handedOver)
    {
        int64_t started = 0;
        while ((started = startedAtNs.exchange(0, std::memory_order_acquire)) == 0) std::this_thread::yield();
        return std::chrono::duration<double>(Clock::time_point(Clock::duration(started)) - handedOver).count();
    }
};

class ArrivalTask final : public ISchedulerTask
{
public:
    explicit ArrivalTask(Arrival& arrival) : _arrival(arrival) {}
    void run(IScheduler&) override { _arrival.mark(); }

private:
    Arrival& _arrival;
};

// Handing over at random points of the loop's wait.
class RandomPause
{
public:
    void operator()() { std::this_thread::sleep_for(std::chrono::microseconds(_pause(_generator))); }

private:
    std::mt19937 _generator{43};
    std::uniform_int_distribution<int> _pause{100, 5000};
};

class ProjectHandOver
{
public:
    ProjectHandOver() : _driver(u"HandOverCompare", kLoopTimeoutMs) { _driver.start(); }
    ~ProjectHandOver()
    {
        _driver.stop();
        _driver.join();
    }

    double medianLatency()
    {
        std::vector<double> latencies;
        const auto task = std::make_shared<ArrivalTask>(_arrival);
        for (int index = 0; index < kHandOversPerRound; ++index) {
            _pause();
            const auto handedOver = Clock::now();
            _driver.injectTask(task, false);
            latencies.push_back(_arrival.waitSecondsSince(handedOver));
        }
        return qvbench::median(latencies);
    }

private:
    Arrival _arrival;
    RandomPause _pause;
    JSchedulerDriver _driver;
};

class LibeventHandOver
{
public:
    LibeventHandOver()
    {
        evthread_use_pthreads();
        _base = event_base_new();
        _turn = event_new(_base, -1, EV_PERSIST, [](evutil_socket_t, short, void*) {}, nullptr);
        const timeval period{0, kLoopTimeoutMs * 1000};
        event_add(_turn, &period);
        _task = event_new(_base, -1, 0, &LibeventHandOver::onTask, this);
        _loop = std::thread([this] { event_base_loop(_base, EVLOOP_NO_EXIT_ON_EMPTY); });
    }
    ~LibeventHandOver()
    {
        event_base_loopbreak(_base);
        _loop.join();
        event_free(_task);
        event_free(_turn);
        event_base_free(_base);
    }
    LibeventHandOver(const LibeventHandOver&) = delete;
    LibeventHandOver& operator=(const LibeventHandOver&) = delete;

    double medianLatency()
    {
        std::vector<double> latencies;
        for (int index = 0; index < kHandOversPerRound; ++index) {
            _pause();
            const auto handedOver = Clock::now();
            event_active(_task, 0, 0);
            latencies.push_back(_arrival.waitSecondsSince(handedOver));
        }
        return qvbench::median(latencies);
    }

private:
    static void onTask(evutil_socket_t, short, void* self) { static_cast<LibeventHandOver*>(self)->_arrival.mark(); }

    Arrival _arrival;
    RandomPause _pause;
    event_base* _base = nullptr;
    event* _turn = nullptr;
    event* _task = nullptr;
    std::thread _loop;
};

} // namespace

int main()
{
    ProjectHandOver project;
    LibeventHandOver peer;
    qvbench::printRow(qvbench::compareSelfTimed(
                          "hand-over into a 20 ms loop, median of 200", [&] { return project.medianLatency(); },
                          [&] { return peer.medianLatency(); }, 5),
                      "libevent");
    return 0;
}
