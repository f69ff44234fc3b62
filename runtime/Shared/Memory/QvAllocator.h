#pragma once
// Optional memory source for strings, results, byte blocks and containers.
// A null QvAllocator pointer always means the process heap.

#include <cstddef>

class QvAllocator
{
public:
    virtual ~QvAllocator() = default;
    // At least `size` bytes, or null when memory is exhausted.
    virtual void* allocate(std::size_t size);
    // Returns a block obtained from allocate() of this allocator.
    virtual void free(void* pointer);
    // Forgets every allocation at once and makes the memory reusable.
    virtual void reset() = 0;
    // The owner is about to free everything it holds and then call reset().
    virtual void prepareRelease() {}
};

// Heap memory through an optional allocator (null: the process heap).
void* qvAllocate(QvAllocator* allocator, std::size_t size);
void qvFree(QvAllocator* allocator, void* pointer);
