/*
 * Hashes a name's character bytes with seed 0, so equal texts hash equally.
 */
#include "comm/collect/NodeNameHash.h"

#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace comm::collect {

std::size_t NodeNameHash::operator()(const QvString& name) const
{
    return hashBytes(name.getText(), name.getNumBytes(), 0);
}

} // namespace comm::collect
