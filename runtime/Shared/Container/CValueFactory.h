#pragma once
// The value factory of property containers: one entry per kind index. The XML
// archive reader relies on these numbers (its value tags are kind indexes).
//
//   0-7   arrays of containers, int32, int64, bool, double, strings, byte blocks, results
//   8-15  sets of the same element types, in the same order
//   16 int32   17 bool   18 int64   19 string   20 double   21 result
//   22 byte block   23 container

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/ISerializable.h"

class QvAllocator;

namespace container::value {

inline constexpr int32 kValueKindCount = 24;

// A new value of the kind, with its value after creation (zero, false, empty),
// allocated from the allocator (null: the heap); empty when memory is exhausted or
// the kind index is outside 0-23.
QvSerializablePointer createValue(int32 kindIndex, QvAllocator* allocator);

// The kind index of a value made by createValue (or a copy of one), -1 for any
// other object (a bare QvContainer, for one).
int32 kindIndexOf(const ISerializable& value);

} // namespace container::value
