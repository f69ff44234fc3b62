/*
 * Gives every block a size header just before it and routes the block by that size. Small blocks
 * go through the block pool; larger ones go through the arena or malloc behind a LargeBlock header
 * whose size field sits in the same spot. Larger blocks from malloc are linked into the ring at
 * _outside so that releaseAll can free them, while blocks in the arena are never freed one by one.
 * image succeeds only when neither the pool nor the ring holds anything outside the arena, and
 * restore frees everything outside before laying the arena bytes and pool mark back.
 */
#include "platform/winhttp/SandboxHeapMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::winhttp {

namespace {

// The header of every block: its size, in the last word before the block.
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);

bool pooled(std::size_t size)
{
    // The header counts toward the pool's limit, so with a 16-byte header, sizes up to 496 are
    // pooled.
    return kHeaderBytes + size <= SandboxBlockPool::kMaxBlockBytes;
}

unsigned char* headerOf(void* block)
{
    return static_cast<unsigned char*>(block) - kHeaderBytes;
}

void* withSize(unsigned char* header, std::size_t size)
{
    std::memcpy(header, &size, sizeof size);
    return header + kHeaderBytes;
}

}  // namespace

SandboxHeapMemory::SandboxHeapMemory() : _arena(kArenaBytes), _pool(&_arena)
{
    // The size must end right before the user's bytes, so sizeOf and release can read it without
    // knowing which kind of block it is.
    static_assert(offsetof(LargeBlock, size) + kHeaderBytes == sizeof(LargeBlock),
                  "a larger block's size sits where every block's header has it");
}

SandboxHeapMemory::~SandboxHeapMemory()
{
    releaseAll();
}

std::size_t SandboxHeapMemory::sizeOf(const void* block)
{
    std::size_t size = 0;
    std::memcpy(&size, static_cast<const unsigned char*>(block) - kHeaderBytes, sizeof size);
    return size;
}

void* SandboxHeapMemory::allocate(std::size_t size)
{
    if (!pooled(size)) return allocateLarge(size);
    auto* header = static_cast<unsigned char*>(_pool.allocate(kHeaderBytes + size));
    return header == nullptr ? nullptr : withSize(header, size);
}

void* SandboxHeapMemory::allocateLarge(std::size_t size)
{
    // Guards the header plus size against wrapping around.
    if (size > SIZE_MAX - sizeof(LargeBlock)) return nullptr;
    void* taken = _arena.take(sizeof(LargeBlock) + size);
    if (taken == nullptr) {
        taken = std::malloc(sizeof(LargeBlock) + size);
        if (taken == nullptr) return nullptr;
    }
    auto* block = static_cast<LargeBlock*>(taken);
    // A block in the arena links to itself and stays out of the ring, since clear and restore
    // reclaim it with the arena.
    block->previous = block->next = block;
    if (!_arena.holds(block)) {
        block->previous = _outside.previous;
        block->next = &_outside;
        _outside.previous->next = block;
        _outside.previous = block;
    }
    block->size = size;
    return block + 1;
}

void SandboxHeapMemory::release(void* block)
{
    const std::size_t size = sizeOf(block);
    if (pooled(size)) {
        _pool.release(headerOf(block), kHeaderBytes + size);
    } else {
        // The LargeBlock header lies right before the user's bytes.
        releaseLarge(static_cast<LargeBlock*>(block) - 1);
    }
}

void SandboxHeapMemory::releaseLarge(LargeBlock* block)
{
    if (_arena.holds(block)) return;  // the arena's room comes back when it is rewound
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::free(block);
}

void* SandboxHeapMemory::reallocate(void* block, std::size_t size)
{
    const std::size_t oldSize = sizeOf(block);
    // When both sizes fall in one class, the slot already fits and only the header's size changes;
    // with a 16-byte header, 20 and 30 bytes are both class 3.
    if (pooled(oldSize) && pooled(size) && SandboxBlockPool::sameClass(kHeaderBytes + oldSize, kHeaderBytes + size)) {
        return withSize(headerOf(block), size);
    }
    auto* large = static_cast<LargeBlock*>(block) - 1;
    // When both sizes are large and the block came from malloc, realloc keeps the contents, and
    // the neighbours named by the copied links are pointed at the new address.
    if (!pooled(oldSize) && !pooled(size) && !_arena.holds(large)) {
        auto* moved = static_cast<LargeBlock*>(std::realloc(large, sizeof(LargeBlock) + size));
        if (moved == nullptr) return nullptr;
        moved->previous->next = moved;
        moved->next->previous = moved;
        moved->size = size;
        return moved + 1;
    }
    // Every other case copies the smaller of the two sizes into a new block and releases the old
    // one only afterwards, so a failed allocation leaves it untouched.
    void* grown = allocate(size);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, block, oldSize < size ? oldSize : size);
    release(block);
    return grown;
}

std::optional<SandboxHeapMemory::Image> SandboxHeapMemory::image() const
{
    // restore frees a malloc'd slab or large block, so a heap holding one cannot be saved.
    if (_pool.slabsOutsideArena() || _outside.next != &_outside) return std::nullopt;
    return Image{_arena.image(), _pool.mark()};
}

void SandboxHeapMemory::restore(const Image& image)
{
    // Everything outside the arena goes first; the arena bytes then bring back the blocks, the
    // pool's lists and every pointer as they were.
    releaseAll();
    _arena.restore(image.arena);
    _pool.rewind(image.pool);
}

void SandboxHeapMemory::releaseAll()
{
    for (LargeBlock* block = _outside.next; block != &_outside;) {
        LargeBlock* next = block->next;
        std::free(block);
        block = next;
    }
    _outside.previous = _outside.next = &_outside;
    // An empty mark empties every free list and the bump range, and frees the malloc'd slabs.
    _pool.rewind({});
    _arena.clear();
}

}  // namespace platform::winhttp
