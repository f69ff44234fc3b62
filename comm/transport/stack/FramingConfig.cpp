/*
 * Reports the framing settings for collection, naming the frame type through the shared name table
 * rather than as a raw number.
 */
#include "comm/transport/stack/FramingConfig.h"

#include "comm/stack/NameTables.h"

namespace comm::transport::stack {

void FramingConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"enabled", enabled);
    collect::addValue(items, u"frameType", comm::stack::nameOf(comm::stack::kFrameTypeNames, frameType));
    collect::addValue(items, u"maxSize", maxSize);
}

} // namespace comm::transport::stack
