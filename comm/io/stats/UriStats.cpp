/*
 * Names each HTTP counter once in a table of member pointers that both listing and merging walk,
 * so a counter added to the table is listed and summed alike.
 */
#include "comm/io/stats/UriStats.h"

#include "comm/stats/CounterKeys.h"

namespace comm::io::stats {

namespace {

using Key = comm::stats::CounterKey<UriStats>;

constexpr Key kUriCounters[] = {
    {u"requests", &UriStats::requests},
    {u"incompletes", &UriStats::incompletes},
    {u"oversizeRequests", &UriStats::oversizeRequests},
    {u"responseOverflows", &UriStats::responseOverflows},
    {u"persistent::connections", &UriStats::persistentConnections},
    {u"persistent::ongoing", &UriStats::persistentOngoing},
    {u"persistent::timeouts", &UriStats::persistentTimeouts},
};

} // namespace

void UriStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    comm::stats::collectCounters<UriStats, uint64>(items, *this, kUriCounters);
}

void UriStats::merge(const UriStats& other)
{
    // Adds the other record's counters into this one, field by field as the table lists them.
    comm::stats::addCounters<UriStats, uint64>(*this, other, kUriCounters);
}

} // namespace comm::io::stats
