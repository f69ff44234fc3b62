#pragma once
// The blocks of one thread's sandboxed engine heap. Each block carries its size
// in a header, so that a reallocation or a release gives back exactly what it
// took: small blocks come from a pool of size classes (SandboxBlockPool.h),
// larger ones from the general allocator, and while the arena
// (SandboxArena.h) has room, the pool's slabs and the larger blocks are carved
// from it instead.
//
// A heap set up wholly inside the arena can be saved as an image and laid back
// in place, so that each evaluation starts from that same fresh heap without
// making one; blocks taken outside the arena since are freed when it is laid
// back, or by releaseAll.
//
// Counts nothing: the heap's allocator keeps the memory cap (SandboxBudget.h)
// on the sizes the engine asks for.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/winhttp/SandboxArena.h"
#include "platform/winhttp/SandboxBlockPool.h"

namespace platform::winhttp {

class SandboxHeapMemory
{
public:
    // Address space kept for the heap as set up plus its first blocks after.
    static constexpr std::size_t kArenaBytes = 8u * 1024u * 1024u;

    SandboxHeapMemory();
    ~SandboxHeapMemory();
    SandboxHeapMemory(const SandboxHeapMemory&) = delete;
    SandboxHeapMemory& operator=(const SandboxHeapMemory&) = delete;

    // size bytes (more than 0); nullptr when none can be had.
    void* allocate(std::size_t size);
    void release(void* block);
    // block (not null) resized to size (more than 0); nullptr, with block
    // untouched, when none can be had.
    void* reallocate(void* block, std::size_t size);
    // The size block was allocated with.
    static std::size_t sizeOf(const void* block);

    struct Image
    {
        std::string arena;
        SandboxBlockPool::Mark pool;
    };
    // Every block as it is now; nullopt when some lie outside the arena.
    std::optional<Image> image() const;
    // Back to image: every block is as it was then.
    void restore(const Image& image);
    // Frees the blocks outside the arena and forgets the ones inside.
    void releaseAll();

private:
    // The header of a larger block; the links join the ones outside the arena.
    struct LargeBlock
    {
        LargeBlock* previous;
        LargeBlock* next;
        alignas(std::max_align_t) std::size_t size;
    };

    void* allocateLarge(std::size_t size);
    void releaseLarge(LargeBlock* block);

    SandboxArena _arena;
    SandboxBlockPool _pool;
    // The ring of larger blocks outside the arena.
    LargeBlock _outside{&_outside, &_outside, 0};
};

}  // namespace platform::winhttp
