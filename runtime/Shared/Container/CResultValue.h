#pragma once
// The container value holding a result (code 0, level 0, no message after creation).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"
#include "runtime/Shared/Container/QvArchiveResult.h"

namespace container::value {

class CResultValue final : public CValueHolder<CResultValue, QvArchiveResult>
{
public:
    static constexpr int32 kKindIndex = 21;
    static constexpr const char* kTypeName = "class container::value::CResultValue";

    explicit CResultValue(QvAllocator* allocator) noexcept : CValueHolder(allocator) {}
};

} // namespace container::value
