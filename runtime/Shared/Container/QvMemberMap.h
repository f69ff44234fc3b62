#pragma once
// A container's members: name to value, in name order, with nodes, names and values
// all in the container's allocator.

#include <map>
#include <utility>

#include "runtime/Shared/Container/ISerializable.h"
#include "runtime/Shared/Container/QvMemberName.h"
#include "runtime/Shared/Container/QvStdAllocator.h"

using QvMemberMap = std::map<QvMemberName, QvSerializablePointer, QvMemberNameLess,
                             QvStdAllocator<std::pair<const QvMemberName, QvSerializablePointer>>>;
