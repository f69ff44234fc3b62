#include "sockets/JInet/Verify/JSpecCollector.h"

#include <algorithm>

#include "sockets/JInet/Protocol/ISpecRanker.h"

namespace sockets::jinet {

void JSpecCollector::submitSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra)
{
    _entries.push_back({-1, std::move(spec), std::move(extra)});
}

void JSpecCollector::sort(ISpecRanker& ranker)
{
    // Ranking before ordering keeps the comparison free of side effects; the
    // ranker is asked exactly once per unranked entry.
    for (Entry& entry : _entries) {
        if (entry.rank < 0) entry.rank = ranker.rank(entry.spec, entry.extra);
    }
    std::stable_sort(_entries.begin(), _entries.end(),
                     [](const Entry& a, const Entry& b) { return a.rank > b.rank; });
}

} // namespace sockets::jinet
