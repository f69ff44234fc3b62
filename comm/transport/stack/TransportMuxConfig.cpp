/*
 * Reports the three multiplexing settings under their field names; the options are not used.
 */
#include "comm/transport/stack/TransportMuxConfig.h"

namespace comm::transport::stack {

void TransportMuxConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"enabled", enabled);
    collect::addValue(items, u"maxBytes", maxBytes);
    collect::addValue(items, u"maxPackets", maxPackets);
}

} // namespace comm::transport::stack
