#include "comm/transport/stack/FramingConfig.h"

namespace comm::transport::stack {

void FramingConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"enabled", enabled);
    collect::addNamedValue(items, u"frameType", frameType, {u"narrow", u"wide", u"explicit"});
    collect::addValue(items, u"maxSize", maxSize);
}

} // namespace comm::transport::stack
