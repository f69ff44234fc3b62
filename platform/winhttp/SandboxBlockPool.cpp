/*
 * Hands out small blocks by size class: first from the class's free list, otherwise from the next
 * bytes of the current slab, otherwise from a new slab taken from the arena or from malloc.
 * Released blocks are pushed onto their class's list, and rewind drops the malloc'd slabs and
 * restores the lists and bump range from a mark.
 */
#include "platform/winhttp/SandboxBlockPool.h"

#include <new>

namespace platform::winhttp {

void* SandboxBlockPool::allocate(std::size_t bytes)
{
    const std::size_t sizeClass = classOf(bytes);
    // Pops the head of the class's list; class 3 with a 16-byte granule covers requests of 33 to
    // 48 bytes.
    if (FreeBlock* block = _free[sizeClass]) {
        _free[sizeClass] = block->next;
        return block;
    }
    const std::size_t rounded = sizeClass * kGranule;
    // When a new slab is taken, the rest of the current slab that was too short for this block is
    // left unused.
    if (static_cast<std::size_t>(_end - _next) < rounded) {
        unsigned char* slab = takeSlab();
        if (slab == nullptr) return nullptr;
        _next = slab;
        _end = slab + kSlabBytes;
    }
    void* block = _next;
    _next += rounded;
    return block;
}

unsigned char* SandboxBlockPool::takeSlab()
{
    if (_arena != nullptr) {
        if (void* slab = _arena->take(kSlabBytes)) return static_cast<unsigned char*>(slab);
    }
    // The engine calls in through C frames that no exception may cross.
    try {
        // Room is reserved before malloc so that the emplace_back below cannot throw and leave the
        // new slab unowned.
        _slabs.reserve(_slabs.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    auto* slab = static_cast<unsigned char*>(std::malloc(kSlabBytes));
    if (slab != nullptr) _slabs.emplace_back(slab);
    return slab;
}

void SandboxBlockPool::release(void* block, std::size_t bytes)
{
    const std::size_t sizeClass = classOf(bytes);
    // The block's first bytes become the link to the previous head of its class's list.
    _free[sizeClass] = new (block) FreeBlock{_free[sizeClass]};
}

void SandboxBlockPool::rewind(const Mark& mark)
{
    // Freeing the malloc'd slabs drops every block in them, free-list entries included; a mark
    // taken while no slab lay outside the arena points only into the arena.
    _slabs.clear();
    _free = mark.free;
    _next = mark.next;
    _end = mark.end;
}

}  // namespace platform::winhttp
