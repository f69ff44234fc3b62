#include "comm/io/stats/UriStats.h"

namespace comm::io::stats {

void UriStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"requests", requests);
    collect::addValue(items, u"incompletes", incompletes);
    collect::addValue(items, u"oversizeRequests", oversizeRequests);
    collect::addValue(items, u"responseOverflows", responseOverflows);
    collect::addValue(items, u"persistent::connections", persistentConnections);
    collect::addValue(items, u"persistent::ongoing", persistentOngoing);
    collect::addValue(items, u"persistent::timeouts", persistentTimeouts);
}

void UriStats::merge(const UriStats& other)
{
    requests += other.requests;
    incompletes += other.incompletes;
    oversizeRequests += other.oversizeRequests;
    responseOverflows += other.responseOverflows;
    persistentConnections += other.persistentConnections;
    persistentOngoing += other.persistentOngoing;
    persistentTimeouts += other.persistentTimeouts;
}

} // namespace comm::io::stats
