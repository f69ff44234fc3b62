#pragma once
// Sequence storage for numbers (int32, int64, double): one growable array in the
// allocator of the tree that holds it. Growth that cannot get memory answers false
// and leaves the sequence as it was.

#include <new>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvStdAllocator.h"

class QvAllocator;

template <typename Element>
class QvNumberSequenceStorage
{
public:
    explicit QvNumberSequenceStorage(QvAllocator* allocator) noexcept : _elements(QvStdAllocator<Element>(allocator)) {}
    QvNumberSequenceStorage(const QvNumberSequenceStorage&) = delete;
    QvNumberSequenceStorage& operator=(const QvNumberSequenceStorage&) = delete;

    uint32 size() const { return static_cast<uint32>(_elements.size()); }
    Element get(uint32 index) const { return _elements[index]; }
    bool append(Element value) noexcept
    {
        try {
            _elements.push_back(value);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    void clear() noexcept { _elements.clear(); }
    QvAllocator* getAllocator() const { return _elements.get_allocator().getAllocator(); }

    // eNoError, or eNoMemory with this sequence unchanged.
    int32 copyFrom(const QvNumberSequenceStorage& other) noexcept
    {
        try {
            Storage copy(other._elements.begin(), other._elements.end(), _elements.get_allocator());
            _elements.swap(copy);
            return QvError::eNoError;
        } catch (const std::bad_alloc&) {
            return QvError::eNoMemory;
        }
    }

private:
    using Storage = std::vector<Element, QvStdAllocator<Element>>;
    Storage _elements;
};
