/*
 * Collects and merges the three listening counters through one table of names and member pointers,
 * so both walk the same fields in the same order.
 */
#include "comm/io/device/ListeningDeviceStats.h"

#include "comm/stats/CounterKeys.h"

namespace comm::io::device {

namespace {

using Key = comm::stats::CounterKey<ListeningDeviceStats>;

// A new counter needs only a member and an entry here to be both collected and merged.
constexpr Key kListeningCounters[] = {
    {u"accepted", &ListeningDeviceStats::accepted},
    {u"active", &ListeningDeviceStats::active},
    {u"errors", &ListeningDeviceStats::errors},
};

} // namespace

void ListeningDeviceStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    comm::stats::collectCounters<ListeningDeviceStats, uint64>(items, *this, kListeningCounters);
}

void ListeningDeviceStats::merge(const ListeningDeviceStats& other)
{
    comm::stats::addCounters<ListeningDeviceStats, uint64>(*this, other, kListeningCounters);
}

} // namespace comm::io::device
