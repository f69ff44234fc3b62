// Throughput of the qvxml archive: writing a container to a byte block and reading
// it back, for containers of a typical RPC size and a large one.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// `records` nested containers, each with a handful of typical members.
void fill(QvContainer& container, int records)
{
    std::vector<QvContainer> list;
    for (int record = 0; record < records; ++record) {
        QvContainer entry;
        const std::u16string index(1, static_cast<char16_t>(u'a' + record % 26));
        entry.setString(u"host", QvString((u"gateway-" + index + u".example.com").c_str()));
        entry.setInt32(u"port", 443 + record);
        entry.setInt64(u"stamp", 1700000000000LL + record);
        entry.setBoolean(u"secure", record % 2 == 0);
        entry.setResult(u"outcome", QvResult(QvError::eTimeout, u"no answer from <proxy> & friends"));
        entry.setInt32Array(u"codes", {1, 2, 3, 4, 5});
        list.push_back(entry);
    }
    container.setContainerArray(u"records", list);
    container.setString(u"client", QvString(u"wizard"));
}

void saveInto(const QvContainer& container, QvMemBlock& block)
{
    QvMemWriter writer(block);
    QvXMLArchive archive(container.getAllocator());
    archive.setFrameDocument(true);
    archive.save(container, writer);
}

void BM_Save(benchmark::State& state)
{
    QvContainer container;
    fill(container, static_cast<int>(state.range(0)));
    QvMemBlock block;
    for (auto _ : state) {
        saveInto(container, block);
        benchmark::DoNotOptimize(block.getData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * block.getSize());
}
BENCHMARK(BM_Save)->Arg(10)->Arg(1000);

void BM_Load(benchmark::State& state)
{
    QvContainer source;
    fill(source, static_cast<int>(state.range(0)));
    QvMemBlock block;
    saveInto(source, block);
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
