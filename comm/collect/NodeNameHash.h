#pragma once
// Hashes a node name over its characters, for the name maps of a child collection.

#include <cstddef>

#include "runtime/Shared/Strings/QvString.h"

namespace comm::collect {

struct NodeNameHash
{
    std::size_t operator()(const QvString& name) const;
};

} // namespace comm::collect
