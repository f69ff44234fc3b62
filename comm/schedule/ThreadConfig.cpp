#include "comm/schedule/ThreadConfig.h"

namespace comm::schedule {

// The options are ignored, and all processors go into one comma-joined value such as "0,2".
void ThreadConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"queueId", queueId);
    collect::addValue(items, u"priority", priority);
    collect::addJoinedValue(items, u"cpus", cpus, u",");
}

} // namespace comm::schedule
