#pragma once
// A pool of 8192-byte blocks for the many small allocations of one container
// tree: a small allocation is a pointer bump, a block whose allocations are all
// freed is recycled without a heap call, and reset() forgets everything at once.
//
// Every allocation is preceded by a header of one address: the block it lies in,
// or null when it came from the heap (large requests, or all 64 heap blocks busy).
// The first block is embedded in the pool object; at most 64 more are taken from
// the heap and given back only when the pool is destroyed.
//
// Not synchronised: a pool and everything taken from it belong to one thread at
// a time. Allocations are aligned to an address, not more.

#include <cstddef>
#include <cstdint>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvAllocator.h"

class QvPoolAllocator final : public QvAllocator
{
public:
    static constexpr std::size_t kBlockSize = 8192;
    static constexpr std::size_t kAllocationHeaderSize = sizeof(void*);
    // A request whose rounded size plus header exceeds this never goes into a block.
    static constexpr std::size_t kBlockAllocationLimit = 4096;
    static constexpr uint32 kMaxHeapBlocks = 64;
    // The largest request served from a block: 4088 bytes with 8-byte headers.
    static constexpr std::size_t kLargestBlockRequest = kBlockAllocationLimit - kAllocationHeaderSize;

    QvPoolAllocator();
    ~QvPoolAllocator() override;
    QvPoolAllocator(const QvPoolAllocator&) = delete;
    QvPoolAllocator& operator=(const QvPoolAllocator&) = delete;

    // Never null for a block-sized request while a block can be had; null when
    // the heap refuses a new block or a large request.
    void* allocate(std::size_t size) override;
    // Takes a pointer from allocate() of this pool (null is ignored). Freeing a
    // foreign pointer or freeing twice is not detected.
    void free(void* pointer) override;
    // Forgets every block allocation; the blocks stay and are reused in chain
    // order. Heap allocations are untouched: their owners free them one by one.
    void reset() override;

    // Blocks taken from the heap so far (0 to 64).
    uint32 getHeapBlockCount() const { return _heapBlockCount; }

private:
    struct Block
    {
        // Address-wide fields, so the data after them stays address-aligned.
        std::size_t liveCount;
        Block* next;
        Block* previous;
        alignas(void*) unsigned char data[kBlockSize - 3 * sizeof(void*)];
    };
    static_assert(sizeof(Block) == kBlockSize);
    static constexpr std::size_t kBlockDataSize = sizeof(Block::data);

    static void _initBlock(Block& block, Block* previous);
    void* _placeAtCursor(std::size_t need);
    void _makeCurrent(Block& block);
    void _rewindCurrent();
    static void* _allocateFromHeap(std::size_t need);

    Block _firstBlock;
    Block* _current = nullptr;
    unsigned char* _cursor = nullptr;
    std::size_t _remaining = 0;
    uint32 _heapBlockCount = 0;
};
