/*
 * Lists the flow-control settings for collection; tokens is widened to uint32 when added.
 */
#include "comm/transport/stack/FlowControlConfig.h"

namespace comm::transport::stack {

void FlowControlConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"enabled", enabled);
    collect::addValue(items, u"tokens", static_cast<uint32>(tokens));
    collect::addValue(items, u"deprecated", deprecated);
}

} // namespace comm::transport::stack
