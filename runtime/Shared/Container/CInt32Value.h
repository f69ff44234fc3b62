#pragma once
// The container value holding a signed 32-bit integer (0 after creation).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"

namespace container::value {

class CInt32Value final : public CValueHolder<CInt32Value, int32>
{
public:
    static constexpr int32 kKindIndex = 16;
    static constexpr const char* kTypeName = "class container::value::CInt32Value";

    explicit CInt32Value(QvAllocator* allocator) noexcept : CValueHolder(allocator) {}
};

} // namespace container::value
