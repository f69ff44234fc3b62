// Speed of a communication thread's task scheduler: tasks posted due now and
// run in one turn, and timers armed with one delay or random delays and fired.
// Each case reports its complexity over the task count, so a schedule that
// stops being linear shows.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/CommBenchScheduler.h"
#include "comm/schedule/task/TimedTask.h"

namespace {

using namespace comm::schedule::task;
using qvbench::CommBenchScheduler;
using qvbench::CountingAction;

// This is both the top of the random delays and the jump the clock makes in runTimers. A timer
// armed at now with a delay of 10000 is due at now plus 10000, which is exactly where the jump
// lands.
constexpr int64 kLongestDelay = 10000;

void BM_CommPostDueNowThenRun(benchmark::State& state)
{
    // The defaults give manual time and an unbounded budget, so a single run call is expected to
    // drain every posted task.
    CommBenchScheduler bench;
    const auto action = std::make_shared<CountingAction>();
    const auto count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        for (size_t index = 0; index < count; ++index) {
            std::shared_ptr<ITimedTask> task;
            // Each task is new, but all of them share the one counting action, so fired totals the
            // runs of every task.
            makeTimedTask(action, 0, 0, task);
            bench.scheduler->add(task);
        }
        // Time moves on by one before each turn, so every turn runs at a later time than the one
        // before it.
        bench.time->value += 1;
        bench.scheduler->run(bench.time->value);
    }
    // With 1000 tasks over 50 iterations, fired must reach 50,000. Any shortfall marks the result
    // as an error rather than reporting a time that looks faster.
    if (action->fired != count * static_cast<size_t>(state.iterations())) state.SkipWithError("tasks lost");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
// The range runs over 1000, 10000, 100000 and 1000000 tasks, and Complexity fits the measured
// times to that count.
BENCHMARK(BM_CommPostDueNowThenRun)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

// As a thread's scheduler runs them: under the default budget, checked after
// every task, with further turns while tasks are left.
void BM_CommPostDueNowThenRunUnderBudget(benchmark::State& state)
{
    CommBenchScheduler bench(CommBenchScheduler::Time::kManual, CommBenchScheduler::Budget::kDefault);
    const auto action = std::make_shared<CountingAction>();
    const auto count = static_cast<size_t>(state.range(0));
    // Fired accumulates across iterations, so the target accumulates with it instead of being
    // reset.
    size_t expected = 0;
    for (auto _ : state) {
        for (size_t index = 0; index < count; ++index) {
            std::shared_ptr<ITimedTask> task;
            makeTimedTask(action, 0, 0, task);
            bench.scheduler->add(task);
        }
        expected += count;
        bench.time->value += 1;
        // Turns repeat until the iteration's tasks have all fired, capped at count turns so the
        // loop still ends if a turn runs nothing. For example, 1000 tasks allow at most 1000
        // turns.
        for (size_t turn = 0; turn < count && action->fired < expected; ++turn) bench.scheduler->run(bench.time->value);
    }
    if (action->fired != expected) state.SkipWithError("tasks lost");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommPostDueNowThenRunUnderBudget)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void runTimers(benchmark::State& state, const std::vector<int64>& delays)
{
    CommBenchScheduler bench;
    const auto action = std::make_shared<CountingAction>();
    std::vector<std::shared_ptr<TimedTask>> tasks;
    // The timers are made once and re-armed by setTime on every iteration, so allocating them is
    // not timed.
    for (size_t index = 0; index < delays.size(); ++index) tasks.push_back(std::make_shared<TimedTask>(action, 0));
    for (auto _ : state) {
        const int64 now = bench.time->value;
        for (size_t index = 0; index < tasks.size(); ++index) {
            tasks[index]->setTime(now + delays[index]);
            bench.scheduler->add(tasks[index]);
        }
        // Setting time to now plus the longest delay makes every delay from 1 to 10000 due, and
        // the next iteration arms from that new time.
        bench.time->value = now + kLongestDelay;
        bench.scheduler->run(bench.time->value);
    }
    if (action->fired != tasks.size() * static_cast<size_t>(state.iterations())) state.SkipWithError("timers lost");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_CommTimersOneDelay(benchmark::State& state)
{
    runTimers(state, std::vector<int64>(static_cast<size_t>(state.range(0)), kLongestDelay));
}
BENCHMARK(BM_CommTimersOneDelay)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_CommTimersRandomDelays(benchmark::State& state)
{
    // Seeding with the task count gives the same delays on every run of a given size.
    std::mt19937 generator(static_cast<unsigned>(state.range(0)));
    std::uniform_int_distribution<int64> delay(1, kLongestDelay);
    std::vector<int64> delays(static_cast<size_t>(state.range(0)));
    for (int64& value : delays) value = delay(generator);
    runTimers(state, delays);
}
// This range stops at 100000 and expects n log n growth, unlike the linear fits of the cases
// above.
BENCHMARK(BM_CommTimersRandomDelays)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);

} // namespace
