#include "comm/io/NetworkConfig.h"

namespace comm::io {

void NetworkConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addNamedValue(items, u"system", system, {u"default", u"async", u"unix", u"jinet"});
}

} // namespace comm::io
