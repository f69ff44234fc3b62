#pragma once
// The small blocks of one sandboxed engine heap: carved from 64 KiB slabs and
// recycled through a free list per 16-byte size class, and all given back at
// once when the pool goes (after its heap is destroyed). A heap makes and
// frees thousands of small blocks per evaluation, and the general allocator's
// cost for each was a good part of every evaluation.
//
// The pool counts nothing: the heap's allocator keeps the memory cap
// (SandboxBudget.h) on the sizes the engine asks for, as before.

#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform::winhttp {

class SandboxBlockPool
{
public:
    // Blocks of more bytes come from the general allocator.
    static constexpr std::size_t kMaxBlockBytes = 512;

    // A block of at least bytes (at most kMaxBlockBytes), aligned for any
    // type; nullptr when no slab can be had.
    void* allocate(std::size_t bytes);
    // Gives back a block of this pool asked for with bytes.
    void release(void* block, std::size_t bytes);
    // Whether blocks asked for with these two sizes are of one size class.
    static bool sameClass(std::size_t bytes, std::size_t otherBytes) { return classOf(bytes) == classOf(otherBytes); }

private:
    static constexpr std::size_t kGranule = alignof(std::max_align_t);
    static constexpr std::size_t kSlabBytes = 64u * 1024u;
    static std::size_t classOf(std::size_t bytes) { return (bytes + kGranule - 1) / kGranule; }

    struct FreeBlock
    {
        FreeBlock* next;
    };
    struct SlabDeleter
    {
        void operator()(unsigned char* slab) const { std::free(slab); }
    };

    std::array<FreeBlock*, kMaxBlockBytes / kGranule + 1> _free{};
    std::vector<std::unique_ptr<unsigned char, SlabDeleter>> _slabs;
    unsigned char* _next = nullptr;
    unsigned char* _end = nullptr;
};

}  // namespace platform::winhttp
