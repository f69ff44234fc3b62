#pragma once
// The common body of the 24 value classes of a property container: a payload, its
// archive visit, deep copy into an allocator and order. Each value class names its
// kind index (the position in the value factory) and its type name.

#include <type_traits>
#include <typeinfo>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/ISerializable.h"
#include "runtime/Shared/Container/QvArchive.h"
#include "runtime/Shared/Container/QvPayloadOperations.h"

namespace container::value {

template <typename Derived, typename Payload>
class CValueHolder : public ISerializable
{
public:
    using PayloadType = Payload;

    Payload& getValue() { return _value; }
    const Payload& getValue() const { return _value; }

    void accept(QvArchive& archive) override { archive.visit(_value); }
    const char* typeName() const override { return Derived::kTypeName; }
    const std::type_info& typeInfo() const override { return typeid(Derived); }

    QvSerializablePointer clone(QvAllocator* allocator) const override
    {
        QvAllocated<Derived> copy = qvMakeAllocated<Derived>(allocator, allocator);
        if (copy == nullptr || qvFailed(qvCopyPayload(copy->_value, _value))) return nullptr;
        return copy;
    }

    int32 compare(const ISerializable& other) const override
    {
        if (typeInfo() != other.typeInfo()) return qvCompareTypeNames(typeName(), other.typeName());
        if (&other == this) return 0;
        return qvComparePayload(_value, static_cast<const Derived&>(other)._value);
    }

protected:
    // Numbers start at zero, everything else empty over the allocator.
    explicit CValueHolder(QvAllocator* allocator) noexcept : _value(_makePayload(allocator)) {}

private:
    static Payload _makePayload([[maybe_unused]] QvAllocator* allocator) noexcept
    {
        if constexpr (std::is_arithmetic_v<Payload>)
            return Payload{};
        else
            return Payload(allocator);
    }

    Payload _value;
};

} // namespace container::value
