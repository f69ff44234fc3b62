#pragma once
// The candidates of one detection run, in submission order until sorted. Sorting
// ranks them with a gateway protocol's ranker, best first; equal ranks keep their
// submission order. A rank, once known, is kept: a later sort never asks the ranker
// about that entry again, so the owner empties the collector between runs. Used on
// its owner's scheduler thread.

#include <cstddef>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Verify/ISpecCollector.h"

namespace sockets::jinet {

class ISpecRanker;

class JSpecCollector final : public ISpecCollector
{
public:
    struct Entry
    {
        int64 rank = -1; // negative until ranked
        std::shared_ptr<JConnectionSpec> spec;
        std::shared_ptr<JSpecExtra> extra;
    };

    JSpecCollector() = default;
    JSpecCollector(const JSpecCollector&) = delete;
    JSpecCollector& operator=(const JSpecCollector&) = delete;

    // Appends an unranked entry.
    void submitSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra) override;

    // Ranks every entry whose rank is still negative, then orders all entries by
    // rank, highest first, stably. An entry the ranker leaves negative is asked
    // again at the next sort.
    void sort(ISpecRanker& ranker);
    void clear() { _entries.clear(); }
    std::size_t count() const { return _entries.size(); }

    const Entry& getEntry(std::size_t index) const { return _entries.at(index); }
    const std::vector<Entry>& getEntries() const { return _entries; }

private:
    std::vector<Entry> _entries;
};

} // namespace sockets::jinet
