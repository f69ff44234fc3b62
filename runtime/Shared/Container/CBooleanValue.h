#pragma once
// The container value holding a boolean (false after creation).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"

namespace container::value {

class CBooleanValue final : public CValueHolder<CBooleanValue, bool>
{
public:
    static constexpr int32 kKindIndex = 17;
    static constexpr const char* kTypeName = "class container::value::CBooleanValue";

    explicit CBooleanValue(QvAllocator* allocator) noexcept : CValueHolder(allocator) {}
};

} // namespace container::value
