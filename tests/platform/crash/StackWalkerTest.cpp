/*
 * Tests walkStack, which follows a chain of saved frame pointers and records the given start
 * address followed by each frame's return address. One test walks a real call chain of three
 * noinline functions. The fixture builds frames by hand in an array, plus one inaccessible page,
 * to show each way a walk stops: an unreadable frame, an unreadable or invalid return address, a
 * chain that turns back, and the output capacity.
 */
#include "platform/crash/StackWalker.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace platform::crash {
namespace {

// A real call chain: each level records where it returns to.
uintptr_t gReturnAddresses[3];
uintptr_t gWalk[16];
size_t gWalkCount = 0;
constexpr uintptr_t kStartAddress = 0x1234;

__attribute__((noinline)) void level3()
{
    gReturnAddresses[2] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    gWalkCount = walkStack(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), kStartAddress, gWalk, 16);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void level2()
{
    gReturnAddresses[1] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    level3();
    // Work after the call keeps it from becoming a tail call, which would drop this frame from the
    // chain.
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void level1()
{
    gReturnAddresses[0] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    level2();
    asm volatile("" ::: "memory");
}

TEST(StackWalkerTest, FollowsARealCallChain)
{
    level1();
    // Entry 0 is the start address, then return addresses from the innermost frame outward;
    // further entries may come from the caller's frames.
    ASSERT_GE(gWalkCount, 4u);
    EXPECT_EQ(gWalk[0], kStartAddress);
    EXPECT_EQ(gWalk[1], gReturnAddresses[2]);
    EXPECT_EQ(gWalk[2], gReturnAddresses[1]);
    EXPECT_EQ(gWalk[3], gReturnAddresses[0]);
}

// Frames built by hand in an array, so each way a chain can end is exact.
class FabricatedStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // A PROT_NONE page gives an address that cannot be read.
        void* page = mmap(nullptr, _pageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        _unreadable = reinterpret_cast<uintptr_t>(page);
    }

    void TearDown() override { munmap(reinterpret_cast<void*>(_unreadable), _pageSize); }

    // Frame number index: [saved frame pointer, return address].
    void frame(size_t index, uintptr_t next, uintptr_t returnAddress)
    {
        _stack[index * 2] = next;
        _stack[index * 2 + 1] = returnAddress;
    }
    uintptr_t address(size_t index) const { return reinterpret_cast<uintptr_t>(&_stack[index * 2]); }

    size_t walk(uintptr_t start, size_t capacity = 16) { return walkStack(start, kStartAddress, _walk, capacity); }

    static uintptr_t code(int which)
    {
        // Offsets into level1 give return addresses inside real code, which the walker accepts
        // where 0x10 is refused.
        return reinterpret_cast<uintptr_t>(&level1) + static_cast<uintptr_t>(which);
    }

    size_t _pageSize = 0;
    uintptr_t _unreadable = 0;
    uintptr_t _stack[16] = {};
    uintptr_t _walk[16] = {};
};

TEST_F(FabricatedStackTest, EndsAtAnUnreadableFrame)
{
    frame(0, address(1), code(1));
    frame(1, address(2), code(2));
    frame(2, 0, code(3));
    // Four entries: start plus three return addresses; frame 2's saved pointer 0 ends the chain.
    ASSERT_EQ(walk(address(0)), 4u);
    EXPECT_EQ(_walk[0], kStartAddress);
    EXPECT_EQ(_walk[1], code(1));
    EXPECT_EQ(_walk[2], code(2));
    EXPECT_EQ(_walk[3], code(3));

    frame(1, _unreadable, code(2));
    // Frame 1 now points at the unreadable page, so only start, code(1) and code(2) are recorded.
    EXPECT_EQ(walk(address(0)), 3u);
    EXPECT_EQ(walk(_unreadable), 1u);
    EXPECT_EQ(walk(0), 1u);
}

TEST_F(FabricatedStackTest, EndsAtAnUnreadableReturnAddress)
{
    frame(0, address(1), code(1));
    frame(1, address(2), 0x10);
    EXPECT_EQ(walk(address(0)), 2u);
    frame(0, address(1), _unreadable);
    EXPECT_EQ(walk(address(0)), 1u);
}

TEST_F(FabricatedStackTest, EndsWhereTheChainTurnsBack)
{
    frame(0, address(1), code(1));
    frame(1, address(0), code(2)); // loops back to frame 0
    // Start, code(1), code(2), and the walk stops before revisiting frame 0.
    EXPECT_EQ(walk(address(0)), 3u);
    frame(1, address(1), code(2)); // points at itself
    EXPECT_EQ(walk(address(0)), 3u);
}

TEST_F(FabricatedStackTest, StopsAtTheCapacity)
{
    for (size_t index = 0; index < 7; ++index) frame(index, address(index + 1), code(static_cast<int>(index)));
    // The capacity counts the start entry; a null output array records nothing.
    EXPECT_EQ(walk(address(0), 3), 3u);
    EXPECT_EQ(walk(address(0), 1), 1u);
    EXPECT_EQ(walk(address(0), 0), 0u);
    EXPECT_EQ(walkStack(address(0), kStartAddress, nullptr, 4), 0u);
}

} // namespace
} // namespace platform::crash
