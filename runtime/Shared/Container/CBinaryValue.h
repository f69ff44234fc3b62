#pragma once
// The container value holding a byte block (empty after creation).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"
#include "runtime/Shared/Container/QvArchiveMemBlock.h"

namespace container::value {

class CBinaryValue final : public CValueHolder<CBinaryValue, QvArchiveMemBlock>
{
public:
    static constexpr int32 kKindIndex = 22;
    static constexpr const char* kTypeName = "class container::value::CBinaryValue";

    explicit CBinaryValue(QvAllocator* allocator) noexcept : CValueHolder(allocator) {}
};

} // namespace container::value
