/*
 * Dumps the role and the mode by name, then each direction record in ascending direction-number
 * order; the reserved fields are left out.
 */
#include "comm/io/stack/ShapingConfig.h"

#include "comm/stack/NameTables.h"

namespace comm::io::stack {

void ShapingConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"role", comm::stack::nameOf(comm::stack::kShapingRoleNames, role));
    collect::addValue(items, u"mode", comm::stack::nameOf(comm::stack::kShapingModeNames, mode));
    for (const auto& [number, direction] : directions) direction.collect(items);
}

} // namespace comm::io::stack
