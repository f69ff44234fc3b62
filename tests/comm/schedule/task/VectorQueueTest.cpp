#include "comm/schedule/task/VectorQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A burst handed over whole comes back as storage once both sides are empty,
// and only then: the next burst reuses it and still leaves in order.
TEST(VectorQueueTest, StorageHandedOverComesBackOnlyWhenBothSidesAreEmpty)
{
    VectorQueue<std::unique_ptr<int>> queue;
    for (int index = 0; index < 1000; ++index) queue.push_back(std::make_unique<int>(index));
    queue.take_front();
    std::vector<std::unique_ptr<int>> taken;
    queue.take_all_into(taken);
    ASSERT_EQ(taken.size(), 999u);
    const auto* storage = taken.data();

    queue.reclaim_storage(taken);   // the taken list is not empty yet
    EXPECT_EQ(taken.data(), storage);
    taken.clear();
    queue.push_back(std::make_unique<int>(-1));
    queue.reclaim_storage(taken);   // the queue is not empty
    EXPECT_EQ(taken.data(), storage);
    queue.take_front();
    queue.reclaim_storage(taken);
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(queue.empty());

    for (int index = 0; index < 999; ++index) queue.push_back(std::make_unique<int>(index));
    EXPECT_EQ(&queue.front(), storage);   // no new storage grown for the burst
    for (int index = 0; index < 999; ++index) EXPECT_EQ(*queue.take_front(), index);
    EXPECT_TRUE(queue.empty());
}

// Items taken out whole and put back in a new order are queued in that order,
// in their own storage, and the queue goes on from there.
TEST(VectorQueueTest, RefillQueuesTheItemsInTheirOrderInTheirStorage)
{
    VectorQueue<std::unique_ptr<int>> queue;
    for (int index = 0; index < 6; ++index) queue.push_back(std::make_unique<int>(index));
    queue.take_front();
    std::vector<std::unique_ptr<int>> items;
    queue.take_all_into(items);
    std::reverse(items.begin(), items.end());
    const auto* storage = items.data();

    queue.refill(items);
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(queue.size(), 5u);
    EXPECT_EQ(&queue.front(), storage);
    queue.push_back(std::make_unique<int>(9));
    for (const int expected : {5, 4, 3, 2, 1, 9}) EXPECT_EQ(*queue.take_front(), expected);
    EXPECT_TRUE(queue.empty());

    // A queue emptied by taking from the front is refilled as well.
    items.push_back(std::make_unique<int>(7));
    items.push_back(std::make_unique<int>(8));
    queue.refill(items);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(*queue.take_front(), 7);
    EXPECT_EQ(*queue.take_front(), 8);
    EXPECT_TRUE(queue.empty());
}

} // namespace
} // namespace comm::schedule::task
