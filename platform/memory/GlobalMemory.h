#pragma once
// GlobalAlloc (fixed, zero-filled) and GlobalFree: the allocator of blocks that a
// stand-in hands to its caller and the caller gives back, such as the texts of
// the per-connection proxy options of "WININET.DLL".

#include <cstddef>

namespace platform::memory {

// A zero-filled block of the size (a block of 1 byte for 0), or null when memory
// is short.
void* globalAlloc(std::size_t byteCount);

// Frees a block of globalAlloc (null: nothing) and answers null, as GlobalFree
// answers on success.
void* globalFree(void* block);

} // namespace platform::memory
