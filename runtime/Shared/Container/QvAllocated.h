#pragma once
// Single objects placed in memory of a QvAllocator (null: the process heap) and
// owned through a unique_ptr whose deleter runs the destructor and gives the memory
// back to the same allocator. Value holders, sequence elements and nested
// containers of a property-container tree live this way.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/Shared/Memory/QvAllocator.h"

class QvAllocatorDelete
{
public:
    QvAllocatorDelete() noexcept = default;
    explicit QvAllocatorDelete(QvAllocator* allocator) noexcept : _allocator(allocator) {}

    template <typename T>
    void operator()(T* object) const noexcept
    {
        // The allocation began at the most derived object, which a base pointer
        // need not point to.
        void* memory = nullptr;
        if constexpr (std::is_polymorphic_v<T>)
            memory = dynamic_cast<void*>(object);
        else
            memory = object;
        object->~T();
        qvFree(_allocator, memory);
    }

    QvAllocator* getAllocator() const noexcept { return _allocator; }

private:
    QvAllocator* _allocator = nullptr;
};

template <typename T>
using QvAllocated = std::unique_ptr<T, QvAllocatorDelete>;

// A new T built from the arguments in the allocator's memory; empty when the memory
// cannot be had. T's constructor must not throw.
template <typename T, typename... Arguments>
QvAllocated<T> qvMakeAllocated(QvAllocator* allocator, Arguments&&... arguments) noexcept
{
    static_assert(std::is_nothrow_constructible_v<T, Arguments...>,
                  "objects placed in allocator memory must be built without throwing");
    void* memory = qvAllocate(allocator, sizeof(T));
    if (memory == nullptr) return QvAllocated<T>(nullptr, QvAllocatorDelete(allocator));
    return QvAllocated<T>(new (memory) T(std::forward<Arguments>(arguments)...), QvAllocatorDelete(allocator));
}
