#include "runtime/Shared/Memory/QvAllocator.h"

#include <cstdlib>

void* QvAllocator::allocate(std::size_t size)
{
    return std::malloc(size);
}

void QvAllocator::free(void* pointer)
{
    std::free(pointer);
}

void* qvAllocate(QvAllocator* allocator, std::size_t size)
{
    return allocator != nullptr ? allocator->allocate(size) : std::malloc(size);
}

void qvFree(QvAllocator* allocator, void* pointer)
{
    // Like free(), a null pointer is no work; allocators need not check for it.
    if (pointer == nullptr) return;
    if (allocator != nullptr)
        allocator->free(pointer);
    else
        std::free(pointer);
}
