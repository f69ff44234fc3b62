// Speed of the communication platform's value layer: samples into accumulators
// and histograms, a platform-time reading through the locking provider, and a
// dump of whole configuration and statistics trees.

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/collect/WideTextBuffer.h"
#include "comm/stats/Histogram.h"
#include "comm/time/provider/TimeProvider.h"
#include "runtime/Shared/Memory/QvMemStore.h"

#include <benchmark/benchmark.h>

namespace {

// Masking with 0xffff keeps every sample within 16 bits however long the loop runs. For example,
// sample 65535 adds 65535, and sample 65536 adds 0.
void BM_AccumulatorAdd(benchmark::State& state)
{
    comm::stats::Accumulator accumulator;
    int64 sample = 0;
    for (auto _ : state) {
        accumulator.add(++sample & 0xffff);
    }
    // The sum is read once after the loop, so the adds have a use the optimizer must keep, and the
    // read is not timed with them.
    benchmark::DoNotOptimize(accumulator.sum());
}
BENCHMARK(BM_AccumulatorAdd);

void BM_HistogramAddSplit(benchmark::State& state)
{
    comm::stats::Histogram histogram(0, 1000000);
    // The nine splits are made once before timing, so only the add lands in the timed loop.
    for (int64 bound : {10000, 20000, 30000, 40000, 50000, 60000, 80000, 100000, 200000}) histogram.split(bound);
    int64 sample = 0;
    for (auto _ : state) {
        // Samples step by 7919 and wrap at 1,200,000, so about one value in six lies past the
        // 1,000,000 the histogram was built with. For example, the 127th sample is 1,005,713.
        histogram.add((sample += 7919) % 1200000);
    }
    benchmark::DoNotOptimize(histogram.overall().count());
}
BENCHMARK(BM_HistogramAddSplit);

void BM_TimeProviderNow(benchmark::State& state)
{
    std::shared_ptr<comm::time::TimeProvider> provider;
    // newTimeProvider fills the shared pointer it is given, and the loop then uses that one
    // provider for every reading.
    comm::time::newTimeProvider(provider);
    for (auto _ : state) {
        benchmark::DoNotOptimize(provider->now());
    }
}
BENCHMARK(BM_TimeProviderNow);

void BM_CollectFullTrees(benchmark::State& state)
{
    comm::app::service::ApplicationServicesConfig config;
    config.ownerKey = 1;
    comm::app::service::ApplicationServicesStats stats;
    comm::app::service::ApplicationServicesFactory::buildConfig(config);
    // Both trees are built once outside the loop, so the timing covers only the collect calls.
    comm::app::service::ApplicationServicesFactory::buildStats(stats);
    comm::collect::CollectOptions options;
    options.detail = 2;
    for (auto _ : state) {
        // A fresh store and buffer each iteration start every dump empty, so the buffer's growth
        // is part of the timed cost.
        QvMemStore store;
        comm::collect::WideTextBuffer buffer(&store);
        config.tree()->collect(QvString(), options, buffer);
        // Both trees write into the same buffer, config first, so the length measures the combined
        // dump.
        stats.tree()->collect(QvString(), options, buffer);
        benchmark::DoNotOptimize(buffer.length());
    }
}
BENCHMARK(BM_CollectFullTrees);

} // namespace
