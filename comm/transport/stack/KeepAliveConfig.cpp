/*
 * Reports each keep-alive setting under its field name for collection; periods and timeout are
 * passed as stored, with no unit conversion.
 */
#include "comm/transport/stack/KeepAliveConfig.h"

namespace comm::transport::stack {

void KeepAliveConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"enabled", enabled);
    collect::addValue(items, u"explicitHeader", explicitHeader);
    collect::addValue(items, u"sendPeriod", sendPeriod);
    collect::addValue(items, u"checkPeriod", checkPeriod);
    collect::addValue(items, u"timeout", timeout);
}

} // namespace comm::transport::stack
