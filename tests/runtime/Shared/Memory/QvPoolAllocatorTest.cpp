/*
 * Tests QvPoolAllocator. It serves requests from blocks of 8168 data bytes: first a block owned by
 * the pool, which getHeapBlockCount does not count, then up to kMaxHeapBlocks heap blocks. Larger
 * requests, and any request made while every block is busy, go straight to the heap. A header
 * before each allocation records its block, or null for heap allocations, and blockOf reads it to
 * tell where a pointer came from. Freeing the last live allocation rewinds the current block, an
 * emptied block is reused before a new one, and reset reuses the chain in order while leaving heap
 * allocations alone.
 */
#include "runtime/Shared/Memory/QvPoolAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// These bytes precede each allocation; blockOf reads a stored block pointer from their start.
constexpr std::size_t kHeader = QvPoolAllocator::kAllocationHeaderSize;

// The block an allocation lies in, as its header records it (null: from the heap).
const void* blockOf(const void* pointer)
{
    const void* block = nullptr;
    // memcpy reads the stored pointer without assuming anything about the alignment or type of the
    // header bytes.
    std::memcpy(&block, static_cast<const unsigned char*>(pointer) - kHeader, sizeof block);
    return block;
}

// Fills the current block exactly: 4096 + 4072 bytes are the 8168 data bytes of a block.
std::vector<void*> fillOneBlock(QvPoolAllocator& pool)
{
    void* first = pool.allocate(QvPoolAllocator::kLargestBlockRequest);
    void* second = pool.allocate(4064);
    // Both allocations must share one block, otherwise the two sizes would not fill it exactly.
    EXPECT_EQ(blockOf(first), blockOf(second));
    return {first, second};
}

TEST(QvPoolAllocatorTest, ZeroBytesGiveAUsablePointerThatTakesOnlyAHeader)
{
    QvPoolAllocator pool;
    auto* first = static_cast<unsigned char*>(pool.allocate(0));
    auto* second = static_cast<unsigned char*>(pool.allocate(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(blockOf(first), nullptr);
    // Zero-byte allocations are consecutive and one header apart, so each costs only its header.
    EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(kHeader));
    pool.free(second);
    pool.free(first);
}

TEST(QvPoolAllocatorTest, BlockAndHeapEdgeWithAddressWideHeaders)
{
    struct Case
    {
        std::size_t size;
        bool fromBlock;
    };
    const Case cases[] = {
        {1, true},
        {4081, true},  // rounds up to 4088
        {4088, true},  // the largest request a block serves
        {4089, false}, // rounds to 4096, plus the header passes 4096
        {8000, false},
        {20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QvPoolAllocator pool;
        auto* pointer = static_cast<unsigned char*>(pool.allocate(c.size));
        ASSERT_NE(pointer, nullptr);
        // Every pointer, whether from a block or the heap, is aligned to the pointer size.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer) % alignof(void*), 0u);
        std::memset(pointer, 0x5A, c.size); // the whole request is writable
        EXPECT_EQ(blockOf(pointer) != nullptr, c.fromBlock);
        // Large requests served from the heap are not heap blocks, so the count stays 0.
        EXPECT_EQ(pool.getHeapBlockCount(), 0u);
        pool.free(pointer); // a heap allocation goes back to the heap, header included
    }
}

TEST(QvPoolAllocatorTest, BlockDataAreaHoldsExactly8168Bytes)
{
    QvPoolAllocator pool;
    std::vector<void*> firstBlock = fillOneBlock(pool);
    EXPECT_EQ(pool.getHeapBlockCount(), 0u);
    void* next = pool.allocate(0);
    // The first block is full, so even a zero-byte request needs room for a header and opens the
    // first heap block.
    EXPECT_NE(blockOf(next), blockOf(firstBlock[0]));
    EXPECT_NE(blockOf(next), nullptr);
    EXPECT_EQ(pool.getHeapBlockCount(), 1u);
}

TEST(QvPoolAllocatorTest, FreeingTheLastLiveAllocationRewindsTheCurrentBlock)
{
    QvPoolAllocator pool;
    void* first = pool.allocate(10);
    void* second = pool.allocate(100);
    pool.free(first);
    void* third = pool.allocate(10); // the second still lives: no rewind
    EXPECT_NE(third, first);
    pool.free(second);
    pool.free(third);
    // With nothing live the block rewinds to its start, so the first address comes back.
    EXPECT_EQ(pool.allocate(10), first);
}

TEST(QvPoolAllocatorTest, EmptiedBlockIsReusedBeforeANewHeapBlock)
{
    QvPoolAllocator pool;
    std::vector<void*> embedded = fillOneBlock(pool);
    std::vector<void*> middle = fillOneBlock(pool);
    std::vector<void*> last = fillOneBlock(pool);
    ASSERT_EQ(pool.getHeapBlockCount(), 2u);
    const void* middleBlock = blockOf(middle[0]);

    for (void* pointer : middle) pool.free(pointer);
    // The last block cannot hold 64 bytes, so the allocator takes the emptied middle block instead
    // of opening a third heap block.
    void* overflow = pool.allocate(64); // the last block is full
    EXPECT_EQ(blockOf(overflow), middleBlock);
    EXPECT_EQ(pool.getHeapBlockCount(), 2u);
}

TEST(QvPoolAllocatorTest, WithAllHeapBlocksBusySmallRequestsGoToTheHeap)
{
    QvPoolAllocator pool;
    std::vector<void*> live;
    // Using <= fills kMaxHeapBlocks + 1 blocks: the pool's own block plus every heap block.
    for (uint32 block = 0; block <= QvPoolAllocator::kMaxHeapBlocks; ++block) {
        for (void* pointer : fillOneBlock(pool)) live.push_back(pointer);
    }
    ASSERT_EQ(pool.getHeapBlockCount(), QvPoolAllocator::kMaxHeapBlocks);

    void* small = pool.allocate(16);
    ASSERT_NE(small, nullptr);
    // A null header block marks a request that fell back to the heap.
    EXPECT_EQ(blockOf(small), nullptr);
    EXPECT_EQ(pool.getHeapBlockCount(), QvPoolAllocator::kMaxHeapBlocks);
    pool.free(small);
    for (void* pointer : live) pool.free(pointer);
}

TEST(QvPoolAllocatorTest, ResetReusesTheChainInOrderAndKeepsHeapAllocations)
{
    QvPoolAllocator pool;
    // 5000 exceeds the largest block request, so it comes from the heap and must survive reset
    // untouched.
    auto* large = static_cast<char*>(pool.allocate(5000));
    std::strcpy(large, "kept across reset");

    std::vector<const void*> blocksBefore;
    for (int block = 0; block < 3; ++block) blocksBefore.push_back(blockOf(fillOneBlock(pool)[0]));
    ASSERT_EQ(pool.getHeapBlockCount(), 2u);

    pool.reset();
    std::vector<const void*> blocksAfter;
    for (int block = 0; block < 3; ++block) blocksAfter.push_back(blockOf(fillOneBlock(pool)[0]));
    // reset hands out the same blocks in the same order, and no new heap block is allocated.
    EXPECT_EQ(blocksAfter, blocksBefore);
    EXPECT_EQ(pool.getHeapBlockCount(), 2u);

    EXPECT_STREQ(large, "kept across reset");
    pool.free(large);
}

TEST(QvPoolAllocatorTest, DestroyingAPoolWhoseEmbeddedBlockWasMovedFreesOnlyHeapBlocks)
{
    // The sanitizer build reports a heap block left behind or the embedded block
    // given to the heap.
    auto pool = std::make_unique<QvPoolAllocator>();
    std::vector<void*> embedded = fillOneBlock(*pool);
    const void* embeddedBlock = blockOf(embedded[0]);
    fillOneBlock(*pool);
    fillOneBlock(*pool);
    for (void* pointer : embedded) pool->free(pointer); // moves the embedded block up the chain
    void* reused = pool->allocate(QvPoolAllocator::kLargestBlockRequest);
    EXPECT_EQ(blockOf(reused), embeddedBlock);
    pool->allocate(QvPoolAllocator::kLargestBlockRequest); // a third heap block after it
    EXPECT_EQ(pool->getHeapBlockCount(), 3u);
    // reset and then destruction must free the three heap blocks but not the pool's own block,
    // even though it now sits elsewhere in the chain.
    pool->reset();
    pool.reset();
}

TEST(QvPoolAllocatorTest, RequestsTooLargeToRoundGiveNull)
{
    QvPoolAllocator pool;
    // Rounding SIZE_MAX, or adding the header to SIZE_MAX minus the header, would overflow, so
    // both requests return null.
    EXPECT_EQ(pool.allocate(SIZE_MAX), nullptr);
    EXPECT_EQ(pool.allocate(SIZE_MAX - kHeader), nullptr);
    pool.free(nullptr); // ignored
}

} // namespace
