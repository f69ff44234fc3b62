// Speed of registry entries over the file-backed registry: a value write
// (atomic replace of the key file, fsync included) and reads of an integer and
// a string. Runs on a temporary registry root, never on the user's hives.

#include <benchmark/benchmark.h>

#include "bench/ScratchRegistryRoot.h"
#include "runtime/Registry/QvClearEntry.h"

namespace {

void BM_SetInt32(benchmark::State& state)
{
    qvbench::ScratchRegistryRoot root;
    QvClearEntry entry(u"Software/Bench", QvClearEntry::kCurrentUser);
    int32 value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(entry.setInt32(u"value", ++value).getCode());
}
BENCHMARK(BM_SetInt32);

void BM_GetInt32(benchmark::State& state)
{
    qvbench::ScratchRegistryRoot root;
    QvClearEntry entry(u"Software/Bench", QvClearEntry::kCurrentUser);
    entry.setInt32(u"value", 7);
    int32 value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(entry.getInt32(u"value", value, 0).getCode());
}
BENCHMARK(BM_GetInt32);

void BM_GetString(benchmark::State& state)
{
    qvbench::ScratchRegistryRoot root;
    QvClearEntry entry(u"Software/Bench", QvClearEntry::kCurrentUser);
    entry.setString(u"value", u"a connection setting of ordinary length");
    QvString value;
    for (auto _ : state) benchmark::DoNotOptimize(entry.getString(u"value", value, u"").getCode());
}
BENCHMARK(BM_GetString);

} // namespace
