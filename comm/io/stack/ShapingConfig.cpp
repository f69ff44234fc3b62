#include "comm/io/stack/ShapingConfig.h"

namespace comm::io::stack {

void ShapingConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addNamedValue(items, u"role", role, {u"unknown", u"ep", u"server"});
    collect::addNamedValue(items, u"mode", mode, {u"absent", u"passive", u"upstream", u"bi-directional"});
    for (const auto& [number, direction] : directions) direction.collect(items);
}

} // namespace comm::io::stack
