#pragma once
// Sequence storage for strings, byte blocks, results and containers: each element
// allocated on its own from the allocator of the tree that holds it, and built over
// that allocator. Growth that cannot get memory answers null (or eNoMemory) and
// leaves the sequence as it was.

#include <new>
#include <utility>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvAllocated.h"
#include "runtime/Shared/Container/QvPayloadOperations.h"
#include "runtime/Shared/Container/QvStdAllocator.h"

class QvAllocator;

template <typename Element>
class QvObjectSequenceStorage
{
public:
    explicit QvObjectSequenceStorage(QvAllocator* allocator) noexcept
        : _elements(QvStdAllocator<QvAllocated<Element>>(allocator))
    {}
    QvObjectSequenceStorage(const QvObjectSequenceStorage&) = delete;
    QvObjectSequenceStorage& operator=(const QvObjectSequenceStorage&) = delete;

    uint32 size() const { return static_cast<uint32>(_elements.size()); }
    Element& get(uint32 index) { return *_elements[index]; }
    const Element& get(uint32 index) const { return *_elements[index]; }
    // A new element with its value after creation (empty), or null.
    Element* appendNew() noexcept { return _appendNewTo(_elements); }
    void clear() noexcept { _elements.clear(); }
    QvAllocator* getAllocator() const { return _elements.get_allocator().getAllocator(); }

    // eNoError, or eNoMemory with this sequence unchanged.
    int32 copyFrom(const QvObjectSequenceStorage& other) noexcept
    {
        Storage copy(_elements.get_allocator());
        try {
            copy.reserve(other._elements.size());
        } catch (const std::bad_alloc&) {
            return QvError::eNoMemory;
        }
        for (const QvAllocated<Element>& source : other._elements) {
            Element* element = _appendNewTo(copy);
            if (element == nullptr || qvFailed(qvCopyPayload(*element, *source))) return QvError::eNoMemory;
        }
        _elements.swap(copy);
        return QvError::eNoError;
    }

private:
    using Storage = std::vector<QvAllocated<Element>, QvStdAllocator<QvAllocated<Element>>>;

    Element* _appendNewTo(Storage& storage) noexcept
    {
        QvAllocated<Element> element = qvMakeAllocated<Element>(getAllocator(), getAllocator());
        if (element == nullptr) return nullptr;
        try {
            storage.push_back(std::move(element));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return storage.back().get();
    }

    Storage _elements;
};
