/*
 * Collection chains to the idle-wait record first, so a listing starts with its three waits in
 * microseconds. The scheduler's own fields follow exactly as stored, with no unit conversion.
 */
#include "comm/thread/SchedulerConfig.h"

namespace comm::schedule {

void SchedulerConfig::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    IdleConfig::collect(items, options);
    collect::addValue(items, u"budget", budget);
    collect::addValue(items, u"longThreshold", longThreshold);
    collect::addValue(items, u"logThreshold", logThreshold);
    collect::addValue(items, u"locked", locked);
    collect::addValue(items, u"localTime", localTime);
    collect::addValue(items, u"boundThread", boundThread);
    collect::addValue(items, u"boundIo", boundIo);
    collect::addValue(items, u"internalIdle", internalIdle);
    collect::addValue(items, u"remoteDeletion", remoteDeletion);
}

} // namespace comm::schedule
