/*
 * Exercises readMemory and isReadable against a two-page mapping whose second page has no access,
 * so each test knows exactly where readable memory ends. readMemory answers how many bytes it
 * copied, stopping at the first unreadable byte, and isReadable answers whether a whole range can
 * be read.
 */
#include "platform/crash/SafeMemoryReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::crash {
namespace {

// Two pages: the first readable and filled, the second inaccessible.
class SafeMemoryReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* mapping = mmap(nullptr, 2 * _pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        _pages = static_cast<unsigned char*>(mapping);
        for (size_t index = 0; index < _pageSize; ++index) _pages[index] = static_cast<unsigned char>(index);
        // Only the second page loses access, and only after the first is filled, so the boundary
        // sits exactly at offset _pageSize.
        ASSERT_EQ(mprotect(_pages + _pageSize, _pageSize, PROT_NONE), 0);
    }

    void TearDown() override
    {
        if (_pages != nullptr) munmap(_pages, 2 * _pageSize);
    }

    uintptr_t at(size_t offset) const { return reinterpret_cast<uintptr_t>(_pages + offset); }

    size_t _pageSize = 0;
    unsigned char* _pages = nullptr;
};

TEST_F(SafeMemoryReaderTest, CopiesReadableMemory)
{
    unsigned char buffer[64] = {};
    EXPECT_EQ(readMemory(at(100), buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(memcmp(buffer, _pages + 100, sizeof buffer), 0);
    EXPECT_TRUE(isReadable(at(0), _pageSize));
}

TEST_F(SafeMemoryReaderTest, StopsAtTheFirstUnreadableByte)
{
    unsigned char buffer[32] = {};
    // Starting 16 bytes before the boundary, a 32-byte read copies the 16 readable bytes and
    // returns 16.
    EXPECT_EQ(readMemory(at(_pageSize - 16), buffer, sizeof buffer), 16u);
    EXPECT_EQ(memcmp(buffer, _pages + _pageSize - 16, 16), 0);
    EXPECT_EQ(readMemory(at(_pageSize), buffer, sizeof buffer), 0u);
    EXPECT_FALSE(isReadable(at(_pageSize - 16), 32));
    EXPECT_FALSE(isReadable(at(_pageSize), 1));
}

TEST_F(SafeMemoryReaderTest, AddressesThatNeverMapAreUnreadable)
{
    unsigned char buffer[8] = {};
    EXPECT_EQ(readMemory(0, buffer, sizeof buffer), 0u);
    // Start of the last 4096 bytes of the address space.
    EXPECT_EQ(readMemory(~static_cast<uintptr_t>(0) - 4095, buffer, sizeof buffer), 0u);
    EXPECT_FALSE(isReadable(0, 1));
    EXPECT_FALSE(isReadable(~static_cast<uintptr_t>(0) - 2, 8)); // wraps around
    // A zero-length range counts as readable, even at address 0.
    EXPECT_TRUE(isReadable(0, 0));
}

} // namespace
} // namespace platform::crash
