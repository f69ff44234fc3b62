#pragma once
// The base of a property container and of every value in it: what the container
// needs to copy, order and archive a member without knowing its kind.

#include <typeinfo>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvAllocated.h"

class ISerializable;
class QvArchive;
class QvAllocator;

// A value owned in the memory of the allocator it was made from.
using QvSerializablePointer = QvAllocated<ISerializable>;

class ISerializable
{
public:
    ISerializable() = default;
    ISerializable(const ISerializable&) = delete;
    ISerializable& operator=(const ISerializable&) = delete;
    virtual ~ISerializable() = default;

    // Calls the archive's visit overload for this object's kind with its payload.
    virtual void accept(QvArchive& archive) = 0;
    // The class name as the system's type information spells it ("class
    // container::value::CInt32Value"); values of different kinds are ordered by it.
    virtual const char* typeName() const = 0;
    // Two objects are of the same kind exactly when these are equal.
    virtual const std::type_info& typeInfo() const = 0;
    // A deep copy whose every allocation comes from the allocator (null: the heap);
    // empty when memory is exhausted.
    virtual QvSerializablePointer clone(QvAllocator* allocator) const = 0;
    // -1, 0 or 1: this object before, equal to or after the other. Objects of
    // different kinds compare by typeName().
    virtual int32 compare(const ISerializable& other) const = 0;
};

// Byte-wise order of two type names, as -1, 0 or 1.
int32 qvCompareTypeNames(const char* left, const char* right);
