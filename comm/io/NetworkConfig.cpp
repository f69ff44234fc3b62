/*
 * Dumps the io system setting as its name from the stack's device type table.
 */
#include "comm/io/NetworkConfig.h"

#include "comm/stack/NameTables.h"

namespace comm::io {

void NetworkConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"system", comm::stack::nameOf(comm::stack::kIoDeviceTypeNames, system));
}

} // namespace comm::io
