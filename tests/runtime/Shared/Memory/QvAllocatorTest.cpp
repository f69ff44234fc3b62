/*
 * Checks the qvAllocate and qvFree helpers. With an allocator they call its allocate and free, and
 * with nullptr they use the heap. Freeing a null pointer reaches no allocator at all.
 */
#include "runtime/Shared/Memory/QvAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Takes its memory from the base class (the heap) and records the calls.
class RecordingAllocator : public QvAllocator
{
public:
    // Takes the memory from QvAllocator::allocate, which the comment above says is the heap, and
    // records each pointer it returns.
    void* allocate(std::size_t size) override
    {
        void* pointer = QvAllocator::allocate(size);
        allocated.push_back(pointer);
        return pointer;
    }
    void free(void* pointer) override
    {
        freed.push_back(pointer);
        QvAllocator::free(pointer);
    }
    // Nothing here is reset; the test never calls it.
    void reset() override {}

    std::vector<void*> allocated;
    std::vector<void*> freed;
};

TEST(QvAllocatorTest, HelpersUseTheGivenAllocatorOrTheHeap)
{
    RecordingAllocator allocator;
    void* pointer = qvAllocate(&allocator, 32);
    ASSERT_NE(pointer, nullptr);
    // The memset shows that all 32 bytes are writable.
    std::memset(pointer, 1, 32);
    qvFree(&allocator, pointer);
    EXPECT_EQ(allocator.allocated, std::vector<void*>{pointer});
    EXPECT_EQ(allocator.freed, std::vector<void*>{pointer});

    void* heap = qvAllocate(nullptr, 32);
    ASSERT_NE(heap, nullptr);
    std::memset(heap, 1, 32);
    qvFree(nullptr, heap);
}

TEST(QvAllocatorTest, FreeingNullReachesNoAllocator)
{
    RecordingAllocator allocator;
    // Neither call may reach an allocator, so freed stays empty.
    qvFree(&allocator, nullptr);
    qvFree(nullptr, nullptr);
    EXPECT_TRUE(allocator.freed.empty());
}

} // namespace
