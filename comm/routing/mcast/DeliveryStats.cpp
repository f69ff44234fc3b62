/*
 * Reports a delivery state's counters to the stats collection as one named value per counter, in
 * the order the header declares them; the collect options are not consulted.
 */
#include "comm/routing/mcast/DeliveryStats.h"

#include "comm/stats/StatsItems.h"

namespace comm::routing::mcast {

// Every call adds all twelve values whatever the options, under names spelled like the fields, so
// collectors see exactly these keys.
void DeliveryStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"pushedEpochs", pushedEpochs);
    collect::addValue(items, u"pushedDeltas", pushedDeltas);
    collect::addValue(items, u"pushedSkipped", pushedSkipped);
    collect::addValue(items, u"pushedPackets", pushedPackets);
    collect::addValue(items, u"pulledEpochs", pulledEpochs);
    collect::addValue(items, u"pulledDeltas", pulledDeltas);
    collect::addValue(items, u"pulledSkipped", pulledSkipped);
    collect::addValue(items, u"pulledPackets", pulledPackets);
    collect::addValue(items, u"lastCommitted", lastCommitted);
    collect::addValue(items, u"lastFulfilled", lastFulfilled);
    collect::addValue(items, u"deadlocks", deadlocks);
    collect::addValue(items, u"droppedPackets", droppedPackets);
}

} // namespace comm::routing::mcast
