/*
 * Looks up enumeration names in fixed tables, giving "?" for indices outside the table.
 */
#include "comm/stack/NameTables.h"

namespace comm::stack {

const QvChar* nameOf(NameTable table, int32 index)
{
    const bool named = index >= 0 && static_cast<std::size_t>(index) < table.size();
    return named ? table[static_cast<std::size_t>(index)] : u"?";
}

} // namespace comm::stack
