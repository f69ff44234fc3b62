/*
 * Backs GlobalAlloc with zero-filling calloc, asking 1 byte for 0, and GlobalFree with free.
 */
#include "platform/memory/GlobalMemory.h"

#include <cstdlib>

namespace platform::memory {

void* globalAlloc(std::size_t byteCount)
{
    return std::calloc(byteCount == 0 ? 1 : byteCount, 1);
}

void* globalFree(void* block)
{
    std::free(block);
    return nullptr;
}

} // namespace platform::memory
