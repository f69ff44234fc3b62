#include "platform/winhttp/SandboxBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::winhttp {
namespace {

TEST(SandboxBlockPoolTest, BlocksAreAlignedApartAndReusedWithinTheirSizeClass)
{
    SandboxBlockPool pool;
    // Enough blocks of every size to fill several slabs; each is written whole.
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 40; ++round) {
        for (std::size_t bytes = 1; bytes <= SandboxBlockPool::kMaxBlockBytes; bytes += 7) {
            auto* block = static_cast<unsigned char*>(pool.allocate(bytes));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
            std::memset(block, static_cast<int>(bytes), bytes);
            blocks.emplace_back(block, bytes);
        }
    }
    for (const auto& [block, bytes] : blocks) {
        for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], static_cast<unsigned char>(bytes));
    }

    // A released block comes back for its own size class only.
    void* small = pool.allocate(24);
    pool.release(small, 24);
    void* other = pool.allocate(100);
    EXPECT_NE(other, small);
    EXPECT_EQ(pool.allocate(32), small);
    EXPECT_TRUE(SandboxBlockPool::sameClass(17, 32));
    EXPECT_FALSE(SandboxBlockPool::sameClass(32, 33));
}

}  // namespace
}  // namespace platform::winhttp
