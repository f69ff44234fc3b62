/*
 * Unit tests for DeviceBuffer. A table of cases fills a buffer with blocks, runs one operation and
 * checks the returned code, total size, pending bytes, block count, emptiness and the bytes
 * frontReader exposes. Two further tests check that takeAll hands over only unconsumed bytes and
 * replaces whatever the target held. The expectations show that size counts every byte in the held
 * blocks, while pending leaves out the bytes already consumed from the first block. They also show
 * that append refuses only once size has reached the limit, so one accepted block may carry the
 * buffer past it.
 */
#include "comm/io/device/DeviceBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace comm::io::device {
namespace {

// Copies the bytes into a new block with copyBlock. A failed copy is recorded as a test failure,
// but the block is still returned.
DeviceBuffer::Block block(const std::string& bytes)
{
    DeviceBuffer::Block out;
    EXPECT_EQ(copyBlock(reinterpret_cast<const uint8*>(bytes.data()), static_cast<uint32>(bytes.size()), out), 2000);
    return out;
}

// Sizes the string from getAvailable and fills it with one readBytes call.
std::string readAll(QvMemReader reader)
{
    std::string out(reader.getAvailable(), '\0');
    reader.readBytes(out.data(), static_cast<uint32>(out.size()));
    return out;
}

// A buffer filled with the blocks, then one operation.
struct BufferCase
{
    const char* name;
    uint32 limit;
    std::vector<std::string> filled;
    // Runs on the filled buffer, and its return value is compared with expected.
    std::function<int32(DeviceBuffer&)> operation;
    int32 expected;
    // size counts all held bytes, and pending counts only those after the consumed offset. For
    // example, consuming 3 bytes of abcd and efgh gives size 8 and pending 5.
    uint32 size;
    uint32 pending;
    uint32 blocks;
    std::string front;   // what frontReader then reads
};

TEST(DeviceBufferTest, OperationsFollowTheLimitAndTheOffset)
{
    // With limit 8 and 7 bytes held, a 6-byte append is still accepted and size becomes 13, but
    // with exactly 8 bytes held an append returns 2014. Consuming 6 bytes over abcd, efgh and ij
    // drops abcd whole and leaves offset 2 into efgh, so size is 6, pending is 4 and the front is
    // gh. Consuming 1 byte from an empty buffer returns 2008, but consuming 0 returns 2000.
    const std::vector<BufferCase> cases = {
        {"append exactly at the limit", 8, {"abcd", "efgh"}, [](DeviceBuffer& b) { return b.append(block("x")); },
         2014, 8, 8, 2, "abcd"},
        {"append one byte below the limit takes the whole block", 8, {"abcd", "efg"},
         [](DeviceBuffer& b) { return b.append(block("xyzxyz")); }, 2000, 13, 13, 3, "abcd"},
        {"append of no block", 8, {}, [](DeviceBuffer& b) { return b.append(nullptr); }, 2002, 0, 0, 0, ""},
        {"appendAll skips empty pointers", 8, {"ab"},
         [](DeviceBuffer& b) { return b.appendAll({block("cd"), nullptr, block("ef")}); }, 2000, 6, 6, 3, "ab"},
        {"appendAll when full", 4, {"abcd"}, [](DeviceBuffer& b) { return b.appendAll({block("e")}); }, 2014, 4, 4,
         1, "abcd"},
        {"consume within the first block", 64, {"abcd", "efgh"}, [](DeviceBuffer& b) { return b.consume(3); }, 2000,
         8, 5, 2, "d"},
        {"consume continues into the next block", 64, {"abcd", "efgh", "ij"},
         [](DeviceBuffer& b) { return b.consume(6); }, 2000, 6, 4, 2, "gh"},
        {"consume of a block boundary drops the block", 64, {"abcd", "efgh"},
         [](DeviceBuffer& b) { return b.consume(4); }, 2000, 4, 4, 1, "efgh"},
        {"consume past the end empties the buffer", 64, {"abcd"}, [](DeviceBuffer& b) { return b.consume(10); },
         2000, 0, 0, 0, ""},
        {"consume of nothing", 64, {}, [](DeviceBuffer& b) { return b.consume(0); }, 2000, 0, 0, 0, ""},
        {"consume on an empty buffer", 64, {}, [](DeviceBuffer& b) { return b.consume(1); }, 2008, 0, 0, 0, ""},
        {"pop on an empty buffer", 64, {},
         [](DeviceBuffer& b) {
             DeviceBuffer::Block out;
             return b.pop(out);
         },
         2008, 0, 0, 0, ""},
        {"pop resets the offset", 64, {"abcd", "efgh"},
         [](DeviceBuffer& b) {
             b.consume(2);
             DeviceBuffer::Block out;
             return b.pop(out);
         },
         2000, 4, 4, 1, "efgh"},
        {"takeAll on an empty buffer", 64, {},
         [](DeviceBuffer& b) {
             DeviceBuffer::Blocks out;
             return b.takeAll(out);
         },
         2008, 0, 0, 0, ""},
        {"clear", 64, {"abcd", "ef"},
         [](DeviceBuffer& b) {
             b.consume(1);
             b.clear();
             return 2000;
         },
         2000, 0, 0, 0, ""},
    };
    for (const BufferCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case builds a new buffer, so no offset or block carries over from the previous
        // case.
        DeviceBuffer buffer(test.limit);
        for (const std::string& bytes : test.filled) ASSERT_EQ(buffer.append(block(bytes)), 2000);
        EXPECT_EQ(test.operation(buffer), test.expected);
        EXPECT_EQ(buffer.size(), test.size);
        EXPECT_EQ(buffer.pending(), test.pending);
        EXPECT_EQ(buffer.blockCount(), test.blocks);
        EXPECT_EQ(buffer.isEmpty(), test.size == 0);
        // frontReader exposes only the unconsumed part of the first block, for example d after 3
        // of abcd are consumed.
        EXPECT_EQ(readAll(buffer.frontReader()), test.front);
    }
}

// After one byte is consumed, takeAll hands over the first block trimmed to bcd. The buffer is
// left empty and below its limit.
TEST(DeviceBufferTest, TakeAllHandsOnOnlyUnusedBytes)
{
    DeviceBuffer buffer(64);
    ASSERT_EQ(buffer.appendAll({block("abcd"), block("ef")}), 2000);
    ASSERT_EQ(buffer.consume(1), 2000);
    DeviceBuffer::Blocks taken;
    ASSERT_EQ(buffer.takeAll(taken), 2000);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(readAll(QvMemReader(taken[0])), "bcd");
    EXPECT_EQ(readAll(QvMemReader(taken[1])), "ef");
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_FALSE(buffer.isFull());
}

TEST(DeviceBufferTest, TakeAllReplacesWhatTheTargetHeldAndLeavesNoneOfItBehind)
{
    DeviceBuffer buffer(64);
    // The target starts with a stale block, and takeAll must replace it rather than add to it.
    DeviceBuffer::Blocks taken{block("old")};
    ASSERT_EQ(buffer.append(block("ab")), 2000);
    ASSERT_EQ(buffer.takeAll(taken), 2000);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(readAll(QvMemReader(taken[0])), "ab");
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.blockCount(), 0u);

    // The next blocks come alone, in order.
    ASSERT_EQ(buffer.append(block("cd")), 2000);
    ASSERT_EQ(buffer.append(block("e")), 2000);
    // The second takeAll yields only the blocks appended since the first one, in order.
    ASSERT_EQ(buffer.takeAll(taken), 2000);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(readAll(QvMemReader(taken[0])), "cd");
    EXPECT_EQ(readAll(QvMemReader(taken[1])), "e");
}

} // namespace
} // namespace comm::io::device
