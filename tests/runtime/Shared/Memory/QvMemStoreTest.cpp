#include "runtime/Shared/Memory/QvMemStore.h"

#include "runtime/Shared/Memory/QvMemWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(QvMemStoreTest, ReserveGivesTheNextMultipleOf1024StrictlyAbove)
{
    struct Case
    {
        uint32 request;
        uint32 capacity;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1024}, {1000, 1024}, {1023, 1024}, {1024, 2048}, {1500, 2048}, {5000, 5120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        QvMemStore store;
        EXPECT_EQ(store.reserve(c.request), QvError::eNoError);
        EXPECT_EQ(store.getCapacity(), c.capacity);
        EXPECT_EQ(store.getSize(), 0u);
    }
    QvMemStore store(4096);
    EXPECT_EQ(store.reserve(1024), QvError::eNoError); // fits: no change
    EXPECT_EQ(store.getCapacity(), 4096u);
    EXPECT_EQ(store.reserve(UINT32_MAX - 10), QvError::eNoMemory);
    EXPECT_EQ(store.getCapacity(), 4096u);
}

TEST(QvMemStoreTest, ShrinkingHidesBytesThatComeBackAsZeros)
{
    QvMemStore store;
    ASSERT_TRUE(store.write("abcdef", 6, 0).succeeded());
    EXPECT_EQ(store.getSize(), 6u);
    EXPECT_EQ(store.getCapacity(), 1024u);

    ASSERT_EQ(store.resize(2), QvError::eNoError);
    ASSERT_EQ(store.resize(6), QvError::eNoError);
    const uint8* data = store.getData();
    EXPECT_EQ(std::vector<uint8>(data, data + 6), (std::vector<uint8>{'a', 'b', 0, 0, 0, 0}));
    EXPECT_EQ(store.getCapacity(), 1024u);
}

TEST(QvMemStoreTest, WriterAppendsGrowTheCapacityByTheRuleAndLeaveZerosBeyondTheSize)
{
    // Appends of odd sizes cross several 1024-byte steps; each growth leaves
    // the bytes past the written end zero, whatever the heap held before.
    QvMemStore store;
    QvMemWriter writer(store);
    std::vector<uint8> expected;
    for (uint32 round = 1; round <= 12; ++round) {
        const std::vector<uint8> piece(round * 700 + 3, static_cast<uint8>(0xA0 + round));
        ASSERT_EQ(writer.writeBytes(piece.data(), static_cast<uint32>(piece.size())), QvError::eNoError);
        expected.insert(expected.end(), piece.begin(), piece.end());
        SCOPED_TRACE(round);
        ASSERT_EQ(store.getSize(), expected.size());
        EXPECT_EQ(store.getCapacity(), (expected.size() / 1024 + 1) * 1024);
        EXPECT_EQ(std::vector<uint8>(store.getData(), store.getData() + expected.size()), expected);
        const std::vector<uint8> tail(store.getData() + expected.size(), store.getData() + store.getCapacity());
        EXPECT_EQ(tail, std::vector<uint8>(tail.size(), 0));
    }
}

TEST(QvMemStoreTest, SetCapacityCutsTheLogicalSize)
{
    QvMemStore store(16);
    ASSERT_TRUE(store.setData("0123456789", 10).succeeded());
    ASSERT_EQ(store.setCapacity(4), QvError::eNoError);
    EXPECT_EQ(store.getCapacity(), 4u);
    EXPECT_EQ(store.getSize(), 4u);
    ASSERT_EQ(store.resize(3000), QvError::eNoError);
    EXPECT_EQ(store.getCapacity(), 3072u);
}

TEST(QvMemStoreTest, BlockOperationsSeeTheLogicalSize)
{
    QvMemStore store(1024);
    ASSERT_TRUE(store.setData("abc", 3).succeeded());
    EXPECT_TRUE(store.equals(QvMemBlock("abc", 3)));
    EXPECT_EQ(store.find("c", 1, 0), 2);
    EXPECT_EQ(store.find("\0", 1, 0), -1); // the zero bytes beyond the size are not searched

    QvMemStore copy(store);
    EXPECT_EQ(copy.getSize(), 3u);
    EXPECT_TRUE(copy.equals(store));
    QvMemStore assigned(2048);
    ASSERT_TRUE(assigned.setData("longer text", 11).succeeded());
    assigned = store;
    EXPECT_EQ(assigned.getSize(), 3u);
    EXPECT_TRUE(assigned.equals(store));
}

} // namespace
