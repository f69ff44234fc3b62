#pragma once
// The container value holding a string (empty after creation).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"
#include "runtime/Shared/Container/QvArchiveString.h"

namespace container::value {

class CStringValue final : public CValueHolder<CStringValue, QvArchiveString>
{
public:
    static constexpr int32 kKindIndex = 19;
    static constexpr const char* kTypeName = "class container::value::CStringValue";

    explicit CStringValue(QvAllocator* allocator) noexcept : CValueHolder(allocator) {}
};

} // namespace container::value
