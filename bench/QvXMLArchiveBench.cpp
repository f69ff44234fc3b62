// Throughput of the qvxml archive: writing a container to a byte block and reading
// it back, for containers of a typical RPC size and a large one.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/QvXMLSampleRecords.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// Saves `container` into `block` through a writer over it; the archive uses the container's
// allocator, and the framing flag is set before saving, so both benchmarks time the same framed
// form.
void saveInto(const QvContainer& container, QvMemBlock& block)
{
    QvMemWriter writer(block);
    QvXMLArchive archive(container.getAllocator());
    archive.setFrameDocument(true);
    archive.save(container, writer);
}

// The container is filled once outside the loop, so only the save is timed; Arg gives the record
// count, 10 or 1000.
void BM_Save(benchmark::State& state)
{
    QvContainer container;
    qvbench::fillSampleRecords(container, static_cast<int>(state.range(0)));
    QvMemBlock block;
    for (auto _ : state) {
        saveInto(container, block);
        benchmark::DoNotOptimize(block.getData());
    }
    // Throughput is iterations times the block's size after the last save: 1000 rounds of a 50
    // 000-byte block report 50 MB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block.getSize());
}
BENCHMARK(BM_Save)->Arg(10)->Arg(1000);

void BM_Load(benchmark::State& state)
{
    QvContainer source;
    qvbench::fillSampleRecords(source, static_cast<int>(state.range(0)));
    // Saved once before the loop, so every round reads identical bytes.
    QvMemBlock block;
    saveInto(source, block);
    // A fresh container and reader each round make every load start empty and read the block from
    // its start.
    for (auto _ : state) {
        QvContainer container;
        QvMemReader reader(block);
        QvXMLArchive archive(container.getAllocator());
        benchmark::DoNotOptimize(archive.load(container, reader).getCode());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block.getSize());
}
BENCHMARK(BM_Load)->Arg(10)->Arg(1000);

} // namespace
