/*
 * Hands each fragmentation setting to the collector under its own field name, one value per field,
 * with no conversion or check of the limits.
 */
#include "comm/transport/stack/FragmentationConfig.h"

namespace comm::transport::stack {

void FragmentationConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"enabled", enabled);
    collect::addValue(items, u"maxBytes", maxBytes);
    collect::addValue(items, u"maxFragments", maxFragments);
    collect::addValue(items, u"maxFragment", maxFragment);
    collect::addValue(items, u"maxPacket", maxPacket);
}

} // namespace comm::transport::stack
