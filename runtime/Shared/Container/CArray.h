#pragma once
// The container value holding an array of one element type (empty after creation).
// Kind index: the element type number.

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
class CArray final : public CValueHolder<CArray<Element>, QvArchiveArray<Element>>
{
public:
    static constexpr int32 kKindIndex = QvSequenceElementTraits<Element>::kTypeNumber;
    static constexpr const char* kTypeName = QvSequenceElementTraits<Element>::kArrayTypeName;

    explicit CArray(QvAllocator* allocator) noexcept : CValueHolder<CArray<Element>, QvArchiveArray<Element>>(allocator)
    {}
};

} // namespace container::value
