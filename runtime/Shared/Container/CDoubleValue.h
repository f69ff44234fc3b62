#pragma once
// The container value holding an IEEE double (0.0 after creation).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"

namespace container::value {

class CDoubleValue final : public CValueHolder<CDoubleValue, double>
{
public:
    static constexpr int32 kKindIndex = 20;
    static constexpr const char* kTypeName = "class container::value::CDoubleValue";

    explicit CDoubleValue(QvAllocator* allocator) noexcept : CValueHolder(allocator) {}
};

} // namespace container::value
