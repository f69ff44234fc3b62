#pragma once
// The payload of array and set values: an ordered sequence of one element type,
// stored in the allocator of the tree that holds it. Arrays and sets store exactly
// the same thing (no sorting, no removal of duplicates); they are distinct types
// only so that an archive can tell them apart.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvBooleanSequenceStorage.h"
#include "runtime/Shared/Container/QvNumberSequenceStorage.h"
#include "runtime/Shared/Container/QvObjectSequenceStorage.h"
#include "runtime/Shared/Container/QvPayloadOperations.h"

class QvArchiveContainer;
class QvArchiveMemBlock;
class QvArchiveResult;
class QvArchiveString;

enum class QvSequenceForm { Array, Set };

template <typename Element>
struct QvSequenceStorageOf
{
    using Type = QvNumberSequenceStorage<Element>;
};
template <>
struct QvSequenceStorageOf<bool>
{
    using Type = QvBooleanSequenceStorage;
};
template <>
struct QvSequenceStorageOf<QvArchiveString>
{
    using Type = QvObjectSequenceStorage<QvArchiveString>;
};
template <>
struct QvSequenceStorageOf<QvArchiveMemBlock>
{
    using Type = QvObjectSequenceStorage<QvArchiveMemBlock>;
};
template <>
struct QvSequenceStorageOf<QvArchiveResult>
{
    using Type = QvObjectSequenceStorage<QvArchiveResult>;
};
template <>
struct QvSequenceStorageOf<QvArchiveContainer>
{
    using Type = QvObjectSequenceStorage<QvArchiveContainer>;
};

template <typename Element, QvSequenceForm Form>
class QvArchiveSequence : public QvSequenceStorageOf<Element>::Type
{
public:
    using QvSequenceStorageOf<Element>::Type::Type;
};

template <typename Element>
using QvArchiveArray = QvArchiveSequence<Element, QvSequenceForm::Array>;
template <typename Element>
using QvArchiveSet = QvArchiveSequence<Element, QvSequenceForm::Set>;

// Equal when of one length with equal elements; otherwise the order of the first
// unequal elements, a sequence that is a leading part of the other first.
template <typename Element, QvSequenceForm Form>
int32 qvComparePayload(const QvArchiveSequence<Element, Form>& left, const QvArchiveSequence<Element, Form>& right)
{
    const uint32 common = left.size() < right.size() ? left.size() : right.size();
    for (uint32 index = 0; index < common; ++index) {
        const int32 order = qvComparePayload(left.get(index), right.get(index));
        if (order != 0) return order;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

template <typename Element, QvSequenceForm Form>
int32 qvCopyPayload(QvArchiveSequence<Element, Form>& target, const QvArchiveSequence<Element, Form>& source)
{
    return target.copyFrom(source);
}
