#pragma once
// A standard-library allocator over a QvAllocator (null: the process heap), so that
// the standard containers of a property-container tree (the member map, sequence
// storage) take their memory from the tree's pool. A refused allocation throws
// std::bad_alloc, which the container code catches at its boundary and turns into
// eNoMemory: no exception leaves the container's interface.

#include <cstddef>
#include <limits>
#include <new>

#include "runtime/Shared/Memory/QvAllocator.h"

template <typename T>
class QvStdAllocator
{
public:
    using value_type = T;
    // Containers keep the allocator they were made with: a copied or swapped
    // container never moves memory between trees.
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::false_type;
    using is_always_equal = std::false_type;

    explicit QvStdAllocator(QvAllocator* allocator) noexcept : _allocator(allocator) {}
    template <typename U>
    QvStdAllocator(const QvStdAllocator<U>& other) noexcept : _allocator(other.getAllocator())
    {}

    T* allocate(std::size_t count)
    {
        // The pool aligns to an address and no more.
        static_assert(alignof(T) <= alignof(void*), "QvAllocator memory is address-aligned only");
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        void* memory = qvAllocate(_allocator, count * sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }

    void deallocate(T* pointer, std::size_t) noexcept { qvFree(_allocator, pointer); }

    QvAllocator* getAllocator() const noexcept { return _allocator; }

    template <typename U>
    bool operator==(const QvStdAllocator<U>& other) const noexcept
    {
        return _allocator == other.getAllocator();
    }

private:
    QvAllocator* _allocator;
};
