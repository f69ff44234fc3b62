// Cost of the scheduler loop: inserting (and withdrawing) a timer in a queue that
// already holds many, arming many timers with random delays and firing them, and one
// turn with no socket watched over a few triggered and posted tasks (the clock's sleep
// does nothing, so only the loop's own work is timed), and the round trip of a task
// handed over from another thread to a driver whose loop waits 20 ms per turn.

#include "sockets/JScheduler/JScheduler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bench/ManualSchedulerClock.h"
#include "sockets/JScheduler/JSchedulerDriver.h"
#include "runtime/Shared/Threads/QvEvent.h"

namespace {

using namespace sockets::jscheduler;

class NoTask final : public ISchedulerTask
{
public:
    void run(IScheduler&) override {}
};

void BM_TimerInsertAndRemove(benchmark::State& state)
{
    JScheduler scheduler(std::make_shared<qvbench::ManualSchedulerClock>());
    auto filler = std::make_shared<NoTask>();
    for (int64_t index = 0; index < state.range(0); ++index) {
        scheduler.scheduleTask(filler, static_cast<uint32>(index % 1000) + 1);
    }
    std::shared_ptr<ISchedulerTask> probe = std::make_shared<NoTask>();
    uint32 delay = 0;
    for (auto _ : state) {
        scheduler.scheduleTask(probe, 1 + (delay++ % 1000));
        scheduler.removeTask(probe);
    }
}
BENCHMARK(BM_TimerInsertAndRemove)->Arg(16)->Arg(1024);

// Arms state.range(0) timers with random delays, then one turn fires them all.
void BM_TimersArmedThenRun(benchmark::State& state)
{
    auto clock = std::make_shared<qvbench::ManualSchedulerClock>();
    JScheduler scheduler(clock);
    auto task = std::make_shared<NoTask>();
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32> delay(1, 10000);
    std::vector<uint32> delays(static_cast<size_t>(state.range(0)));
    for (uint32& value : delays) value = delay(random);
    for (auto _ : state) {
        for (const uint32 value : delays) scheduler.scheduleTask(task, value);
        clock->now += 10000;
        scheduler.runOnce(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TimersArmedThenRun)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_IdleTurn(benchmark::State& state)
{
    JScheduler scheduler(std::make_shared<qvbench::ManualSchedulerClock>());
    auto task = std::make_shared<NoTask>();
    for (int index = 0; index < 8; ++index) {
        scheduler.addTriggeredTask(task, std::make_shared<QvEvent>(u"BenchTrigger", 1));
    }
    for (auto _ : state) {
        scheduler.postTask(task);
        scheduler.runOnce(10);
    }
}
BENCHMARK(BM_IdleTurn);

class ArrivalTask final : public ISchedulerTask
{
public:
    void run(IScheduler&) override { arrived.store(true, std::memory_order_release); }
    std::atomic<bool> arrived{false};
};

void BM_DriverHandOver(benchmark::State& state)
{
    JSchedulerDriver driver(u"BenchHandOver", 20);
    driver.start();
    auto task = std::make_shared<ArrivalTask>();
    for (auto _ : state) {
        task->arrived = false;
        driver.injectTask(task, false);
        while (!task->arrived.load(std::memory_order_acquire)) std::this_thread::yield();
    }
    driver.stop();
    driver.join();
}
BENCHMARK(BM_DriverHandOver)->Unit(benchmark::kMicrosecond);

} // namespace
