// Packs a synthetic log tree of about 100 MB (text logs and some binary dumps)
// the way the report archive is packed: an archive schema over the tree and
// the archiver's zip writer at deflate level 9. Reports MB/s of input and the
// zip's size.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/SyntheticLogTree.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Archive/ArchiveFactory.h"
#include "wizard/lib/Archive/ArchiveSchema.h"
#include "wizard/lib/Archive/Archiver.h"

namespace {

void BM_PackLogTree(benchmark::State& state)
{
    const qvbench::SyntheticLogTree tree;
    const std::filesystem::path zip = tree.root() / "report.zip";
    QvString zipPath;
    zipPath.assignUTF8(zip.c_str());
    QvString treePath;
    treePath.assignUTF8(tree.tree().c_str());
    for (auto _ : state) {
        std::shared_ptr<Archiver> archiver;
        std::shared_ptr<ArchiveSchema> schema;
        ArchiveFactory::create(zipPath, archiver, schema);
        schema->addDirectoryTree(treePath, u"KVL", u"*.*");
        if (archiver->run().failed()) state.SkipWithError("packing failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tree.bytes()));
    state.counters["input_MB"] = static_cast<double>(tree.bytes()) / 1e6;
    state.counters["zip_MB"] = static_cast<double>(std::filesystem::file_size(zip)) / 1e6;
}
BENCHMARK(BM_PackLogTree)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
