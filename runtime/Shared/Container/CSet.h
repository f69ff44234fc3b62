#pragma once
// The container value holding a set of one element type (empty after creation).
// Kind index: 8 plus the element type number.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/CValueHolder.h"
#include "runtime/Shared/Container/QvArchiveContainer.h"
#include "runtime/Shared/Container/QvArchiveMemBlock.h"
#include "runtime/Shared/Container/QvArchiveResult.h"
#include "runtime/Shared/Container/QvArchiveSequence.h"
#include "runtime/Shared/Container/QvArchiveString.h"
#include "runtime/Shared/Container/QvSequenceElementTraits.h"

namespace container::value {

template <typename Element>
class CSet final : public CValueHolder<CSet<Element>, QvArchiveSet<Element>>
{
public:
    static constexpr int32 kKindIndex = 8 + QvSequenceElementTraits<Element>::kTypeNumber;
    static constexpr const char* kTypeName = QvSequenceElementTraits<Element>::kSetTypeName;

    explicit CSet(QvAllocator* allocator) noexcept : CValueHolder<CSet<Element>, QvArchiveSet<Element>>(allocator) {}
};

} // namespace container::value
