// Latency of the registry stand-in's common calls on a temporary root: a value
// write (atomic replace with fsync), a value read, and a three-level open.

#include "platform/registry/RegistryKey.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/ScratchRegistryRoot.h"

namespace {

using namespace platform::registry;

// The scratch root is created first, so createKey and every write go to the temporary folder; the
// key is made once, so the loop times only setValue.
void BM_SetValue(benchmark::State& state)
{
    qvbench::ScratchRegistryRoot root;
    RegistryKey key;
    RegistryKey(PredefinedKey::CurrentUser).createKey(u"Software\\Bench", kKeyAllAccess, key);
    std::uint32_t number = 0;
    for (auto _ : state) {
        // Incrementing each round makes every write store a new value.
        ++number;
        // Passes the four bytes of the uint32 in host byte order as a DWORD value.
        benchmark::DoNotOptimize(key.setValue(u"Number", kRegDword, reinterpret_cast<const std::uint8_t*>(&number), 4));
    }
}
BENCHMARK(BM_SetValue);

void BM_QueryValue(benchmark::State& state)
{
    qvbench::ScratchRegistryRoot root;
    RegistryKey key;
    RegistryKey(PredefinedKey::CurrentUser).createKey(u"Software\\Bench", kKeyAllAccess, key);
    const std::uint32_t number = 42;
    // Written once before the loop, so the loop times only reads.
    key.setValue(u"Number", kRegDword, reinterpret_cast<const std::uint8_t*>(&number), 4);
    for (auto _ : state) {
        std::uint32_t value = 0;
        // Value and size are set afresh every round, so each call receives a 4-byte buffer
        // whatever the previous call left in them.
        std::uint32_t size = sizeof value;
        // nullptr skips returning the value's type.
        benchmark::DoNotOptimize(key.queryValue(u"Number", nullptr, reinterpret_cast<std::uint8_t*>(&value), &size));
    }
}
BENCHMARK(BM_QueryValue);

void BM_OpenKeyThreeLevelsDeep(benchmark::State& state)
{
    qvbench::ScratchRegistryRoot root;
    const RegistryKey user(PredefinedKey::CurrentUser);
    RegistryKey key;
    // Creates all three levels once, so every openKey in the loop finds an existing path; `key` is
    // reused as the output.
    user.createKey(u"Software\\MorvaneInc\\Tessarin", kKeyAllAccess, key);
    for (auto _ : state) {
        benchmark::DoNotOptimize(user.openKey(u"Software\\MorvaneInc\\Tessarin", kKeyRead, key));
    }
}
BENCHMARK(BM_OpenKeyThreeLevelsDeep);

}  // namespace
