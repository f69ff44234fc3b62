/*
 * Reports every stream counter as a named value, ignoring the options. Adding a counter to
 * StreamStats needs a matching line here, or it will not be collected.
 */
#include "comm/routing/mcast/StreamStats.h"

#include "comm/stats/StatsItems.h"

namespace comm::routing::mcast {

void StreamStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"pushedEpochs", pushedEpochs);
    collect::addValue(items, u"missedEpochs", missedEpochs);
    collect::addValue(items, u"skippedEpochs", skippedEpochs);
    collect::addValue(items, u"dupEpochs", dupEpochs);
    collect::addValue(items, u"pushedPackets", pushedPackets);
    collect::addValue(items, u"dupPackets", dupPackets);
    collect::addValue(items, u"deletedPackets", deletedPackets);
    collect::addValue(items, u"deadlocks", deadlocks);
    collect::addValue(items, u"lastActivity", lastActivity);
}

} // namespace comm::routing::mcast
