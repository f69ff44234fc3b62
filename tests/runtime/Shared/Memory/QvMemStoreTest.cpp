/*
 * Tests QvMemStore, a memory block whose capacity grows separately from its logical size. Capacity
 * rounds up to the next multiple of 1024 strictly above a request, except for requests of 0 and 1.
 * Bytes between the size and the capacity read as zeros whether they were reached by shrinking,
 * appending, writing past a gap, setData or assignment. Block operations such as equals and find
 * see only the logical size, and setCapacity below the size cuts the size.
 */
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
    // Reading the table: 1024 becomes 2048 because the multiple must be strictly above the
    // request, while 0 and 1 are kept as they are.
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
    // A request near UINT32_MAX has no multiple of 1024 above it within 32 bits, so it fails with
    // eNoMemory and leaves the capacity untouched.
    EXPECT_EQ(store.reserve(UINT32_MAX - 10), QvError::eNoMemory);
    EXPECT_EQ(store.getCapacity(), 4096u);
}

TEST(QvMemStoreTest, ShrinkingHidesBytesThatComeBackAsZeros)
{
    QvMemStore store;
    ASSERT_TRUE(store.write("abcdef", 6, 0).succeeded());
    EXPECT_EQ(store.getSize(), 6u);
    EXPECT_EQ(store.getCapacity(), 1024u);

    // Shrinking to 2 and growing back to 6 does not bring back 'c' through 'f': the regrown bytes
    // are zero and the capacity stays 1024.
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
        // Pieces of 703, 1403 and more bytes cross several steps. After round 1 the size is 703
        // with capacity 1024; after round 2 it is 2106 with capacity 3072.
        const std::vector<uint8> piece(round * 700 + 3, static_cast<uint8>(0xA0 + round));
        ASSERT_EQ(writer.writeBytes(piece.data(), static_cast<uint32>(piece.size())), QvError::eNoError);
        expected.insert(expected.end(), piece.begin(), piece.end());
        SCOPED_TRACE(round);
        ASSERT_EQ(store.getSize(), expected.size());
        // This is the same strictly-above rule as reserve, so a size of exactly 2048 would give
        // 3072.
        EXPECT_EQ(store.getCapacity(), (expected.size() / 1024 + 1) * 1024);
        EXPECT_EQ(std::vector<uint8>(store.getData(), store.getData() + expected.size()), expected);
        const std::vector<uint8> tail(store.getData() + expected.size(), store.getData() + store.getCapacity());
        EXPECT_EQ(tail, std::vector<uint8>(tail.size(), 0));
    }
}

TEST(QvMemStoreTest, WritesAndCopiesThatGrowTheStoreLeaveZerosBeyondTheSize)
{
    // Growth through write, setData and assignment skips zeroing only the bytes
    // it copies: a gap before a write and everything past the size stay zero.
    const auto zerosFrom = [](const QvMemStore& store, uint32 from, uint32 to) {
        // True when every byte in the range from "from" up to "to" is zero.
        return std::vector<uint8>(store.getData() + from, store.getData() + to) == std::vector<uint8>(to - from, 0);
    };
    const std::vector<uint8> large(2500, 0xAB);
    QvMemStore store;
    ASSERT_TRUE(store.setData(large.data(), static_cast<uint32>(large.size())).succeeded());
    EXPECT_EQ(store.getCapacity(), 3072u);
    EXPECT_TRUE(zerosFrom(store, 2500, store.getCapacity()));

    ASSERT_EQ(store.resize(10), QvError::eNoError);
    const std::vector<uint8> larger(4000, 0xCD);
    // Writing at offset 20 while the size is 10 leaves a 10-byte gap that must read as zeros; the
    // 4020 bytes then need capacity 4096.
    ASSERT_TRUE(store.write(larger.data(), static_cast<uint32>(larger.size()), 20).succeeded());
    ASSERT_EQ(store.getSize(), 4020u);
    EXPECT_EQ(store.getCapacity(), 4096u);
    EXPECT_EQ(std::vector<uint8>(store.getData(), store.getData() + 10), std::vector<uint8>(10, 0xAB));
    EXPECT_TRUE(zerosFrom(store, 10, 20));
    EXPECT_EQ(std::vector<uint8>(store.getData() + 20, store.getData() + 4020), larger);
    EXPECT_TRUE(zerosFrom(store, 4020, store.getCapacity()));

    QvMemStore assigned;
    ASSERT_TRUE(assigned.setData("abc", 3).succeeded());
    // Assigning from the larger store grows the target, and its tail past the copied size must
    // still be zero.
    assigned = store;
    ASSERT_TRUE(assigned.equals(store));
    EXPECT_TRUE(zerosFrom(assigned, assigned.getSize(), assigned.getCapacity()));
}

TEST(QvMemStoreTest, SetCapacityCutsTheLogicalSize)
{
    QvMemStore store(16);
    ASSERT_TRUE(store.setData("0123456789", 10).succeeded());
    // A capacity of 4, below the size of 10, cuts the size to 4; the later resize to 3000 grows
    // the capacity by the rule to 3072.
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
    // find returns the offset of the first match, here 2, and -1 when there is none.
    EXPECT_EQ(store.find("c", 1, 0), 2);
    EXPECT_EQ(store.find("\0", 1, 0), -1); // the zero bytes beyond the size are not searched

    QvMemStore copy(store);
    EXPECT_EQ(copy.getSize(), 3u);
    EXPECT_TRUE(copy.equals(store));
    QvMemStore assigned(2048);
    ASSERT_TRUE(assigned.setData("longer text", 11).succeeded());
    // Assigning a 3-byte store over an 11-byte one sets the size to 3, so the old tail does not
    // count in equals.
    assigned = store;
    EXPECT_EQ(assigned.getSize(), 3u);
    EXPECT_TRUE(assigned.equals(store));
}

} // namespace
