// Base64 of 64 KB into a reused text and back into a reused block: the binary
// values of qvxml documents and protected registry values.

#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

std::vector<uint8> sampleBytes()
{
    std::vector<uint8> bytes(65536);
    uint32 state = 34;
    // Each byte is the top eight bits of a linear congruential step seeded with 34, so every run
    // encodes the same bytes.
    for (uint8& byte : bytes) byte = static_cast<uint8>((state = state * 1664525u + 1013904223u) >> 24);
    return bytes;
}

void BM_Base64Encode(benchmark::State& state)
{
    const std::vector<uint8> bytes = sampleBytes();
    QvString text;
    for (auto _ : state) {
        // The argument, 0 or 76, goes to encode as its last parameter, and each case is timed over
        // the same bytes.
        QvBase64::encode(text, bytes.data(), static_cast<uint32>(bytes.size()), static_cast<uint32>(state.range(0)));
        benchmark::DoNotOptimize(text.getText());
    }
    // Throughput counts raw input bytes rather than text length, so encode and decode rates
    // compare.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64Encode)->Arg(0)->Arg(76);

void BM_Base64Decode(benchmark::State& state)
{
    const std::vector<uint8> bytes = sampleBytes();
    QvString text;
    // Encoding happens once before timing with the same argument, so decode reads text made under
    // that setting.
    QvBase64::encode(text, bytes.data(), static_cast<uint32>(bytes.size()), static_cast<uint32>(state.range(0)));
    QvMemBlock block;
    for (auto _ : state) {
        // The same block is reused on every iteration.
        QvBase64::decode(block, text);
        benchmark::DoNotOptimize(block.getData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64Decode)->Arg(0)->Arg(76);

} // namespace
