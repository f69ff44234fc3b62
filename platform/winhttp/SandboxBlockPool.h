#pragma once
// The small blocks of one sandboxed engine heap: carved from 64 KiB slabs and
// recycled through a free list per 16-byte size class, and all given back at
// once when the pool is rewound or goes (its heap with them). A heap makes and
// frees thousands of small blocks per evaluation, and the general allocator's
// cost for each was a good part of every evaluation.
//
// The pool counts nothing: the heap's allocator keeps the memory cap
// (SandboxBudget.h) on the sizes the engine asks for, as before.
//
// Given an arena (SandboxArena.h), the pool carves its slabs from it while it
// has room; a mark of the pool and an image of the arena, taken together,
// then let the pool be rewound to that moment.

#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/winhttp/SandboxArena.h"

namespace platform::winhttp {

class SandboxBlockPool
{
public:
    // Blocks of more bytes come from the general allocator.
    static constexpr std::size_t kMaxBlockBytes = 512;

    explicit SandboxBlockPool(SandboxArena* arena = nullptr) : _arena(arena) {}

    // A block of at least bytes (at most kMaxBlockBytes), aligned for any
    // type; nullptr when no slab can be had.
    void* allocate(std::size_t bytes);
    // Gives back a block of this pool asked for with bytes.
    void release(void* block, std::size_t bytes);
    // Whether blocks asked for with these two sizes are of one size class.
    static bool sameClass(std::size_t bytes, std::size_t otherBytes) { return classOf(bytes) == classOf(otherBytes); }

    // A released block, linked into its size class's free list.
    struct FreeBlock;
    // Where the pool stood: valid for rewind only while its blocks are all in
    // the arena (slabsOutsideArena() false when it was taken).
    struct Mark
    {
        std::array<FreeBlock*, kMaxBlockBytes / alignof(std::max_align_t) + 1> free{};
        unsigned char* next = nullptr;
        unsigned char* end = nullptr;
    };
    Mark mark() const { return {_free, _next, _end}; }
    bool slabsOutsideArena() const { return !_slabs.empty(); }
    // Back to mark: the slabs taken outside the arena since are freed (the
    // caller restores the arena's image of the same moment).
    void rewind(const Mark& mark);

private:
    static constexpr std::size_t kGranule = alignof(std::max_align_t);
    static constexpr std::size_t kSlabBytes = 64u * 1024u;
    static std::size_t classOf(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule; }
    // A slab from the arena while it has room, else from the general allocator.
    unsigned char* takeSlab();

    struct SlabDeleter
    {
        void operator()(unsigned char* slab) const { std::free(slab); }
    };

    decltype(Mark::free) _free{};
    SandboxArena* _arena = nullptr;
    std::vector<std::unique_ptr<unsigned char, SlabDeleter>> _slabs;
    unsigned char* _next = nullptr;
    unsigned char* _end = nullptr;
};

struct SandboxBlockPool::FreeBlock
{
    FreeBlock* next;
};

}  // namespace platform::winhttp
