#pragma once
// The container value holding a signed 64-bit integer (0 after creation).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"

namespace container::value {

class CInt64Value final : public CValueHolder<CInt64Value, int64>
{
public:
    static constexpr int32 kKindIndex = 18;
    static constexpr const char* kTypeName = "class container::value::CInt64Value";

    explicit CInt64Value(QvAllocator* allocator) noexcept : CValueHolder(allocator) {}
};

} // namespace container::value
