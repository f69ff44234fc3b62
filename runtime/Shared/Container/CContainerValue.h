#pragma once
// The container value holding a nested container (empty after creation).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"
#include "runtime/Shared/Container/QvArchiveContainer.h"

namespace container::value {

class CContainerValue final : public CValueHolder<CContainerValue, QvArchiveContainer>
{
public:
    static constexpr int32 kKindIndex = 23;
    static constexpr const char* kTypeName = "class container::value::CContainerValue";

    explicit CContainerValue(QvAllocator* allocator) noexcept : CValueHolder(allocator) {}
};

} // namespace container::value
