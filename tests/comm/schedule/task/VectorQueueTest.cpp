#include "comm/schedule/task/VectorQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace comm::schedule::task {
namespace {

// Pushes and takes in uneven bursts, across the reclaiming of the front gap
// and runs that empty the queue, against a deque; move-only items show that
// nothing is copied or left behind.
TEST(VectorQueueTest, KeepsFirstInFirstOutAcrossReclaimedGaps)
{
    VectorQueue<std::unique_ptr<int>> queue;
    std::deque<int> expected;
    int next = 0;
    const int bursts[][2] = {{10, 3}, {100, 90}, {5, 22}, {300, 250}, {1, 40}, {70, 70}, {200, 199}, {0, 12}};
    for (const auto& burst : bursts) {
        for (int pushed = 0; pushed < burst[0]; ++pushed) {
            queue.push_back(std::make_unique<int>(next));
            expected.push_back(next++);
            EXPECT_EQ(*queue.back(), expected.back());
        }
        for (int taken = 0; taken < burst[1]; ++taken) {
            ASSERT_FALSE(queue.empty());
            EXPECT_EQ(*queue.front(), expected.front());
            EXPECT_EQ(*queue.take_front(), expected.front());
            expected.pop_front();
        }
        EXPECT_EQ(queue.size(), expected.size());
    }
    EXPECT_TRUE(queue.empty());

    for (int index = 0; index < 5; ++index) queue.push_back(std::make_unique<int>(index));
    queue.take_front();
    const std::vector<std::unique_ptr<int>> rest = queue.take_all();
    ASSERT_EQ(rest.size(), 4u);
    for (int index = 0; index < 4; ++index) EXPECT_EQ(*rest[static_cast<size_t>(index)], index + 1);
    EXPECT_TRUE(queue.empty());
}

} // namespace
} // namespace comm::schedule::task
