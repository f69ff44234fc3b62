/*
 * Tests IFoundationObject through an empty subclass. Object ids start at -2 in a fresh process and
 * drop by one per object, and they stay distinct across threads; the fixed queries answer as
 * expected.
 */
#include "runtime/Shared/Code/IFoundationObject.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

class PlainObject final : public IFoundationObject
{
};

// Made in a child that re-executes this program, so nothing was made before.
void checkFirstIdsOfAFreshProcess()
{
    // Runs in EXPECT_EXIT's child; the exit code carries the result, 0 for ids -2 and -3.
    PlainObject first;
    PlainObject second;
    std::exit(first.getObjectId() == -2 && second.getObjectId() == -3 ? 0 : 1);
}

TEST(IFoundationObjectTest, TheFirstObjectOfAProcessGetsMinusTwoAndTheNextMinusThree)
{
    // The threadsafe style re-executes the test program, so the child starts with a fresh counter
    // instead of one copied after earlier tests made objects.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkFirstIdsOfAFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST(IFoundationObjectTest, AnswersTheFixedOperationsAndTheProcessId)
{
    const PlainObject object;
    EXPECT_FALSE(object.isProxy());
    EXPECT_EQ(object.check().getCode(), QvStatus::eYes);
    EXPECT_EQ(object.getProcessId(), static_cast<uint32>(getpid()));
    EXPECT_EQ(object.getReserved(), 0);
    const PlainObject next;
    EXPECT_EQ(next.getObjectId(), object.getObjectId() - 1);
}

TEST(IFoundationObjectTest, ObjectsMadeOnManyThreadsAtOnceNeverShareAnId)
{
    constexpr int kThreads = 8;
    constexpr int kObjectsPerThread = 2000;
    std::vector<std::vector<int32>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            // Each object is destroyed right after its id is read, yet ids still never repeat, so
            // ending an object does not free its id.
            for (int i = 0; i < kObjectsPerThread; ++i) ids[t].push_back(std::make_unique<PlainObject>()->getObjectId());
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::vector<int32> all;
    for (const std::vector<int32>& perThread : ids) all.insert(all.end(), perThread.begin(), perThread.end());
    std::sort(all.begin(), all.end());
    // Worked example: 8 threads × 2000 objects give 16000 ids. Once sorted, no equal neighbours
    // means no id is shared, and a span of 15999 leaves no gaps.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // One decrement per object: the ids form one run without gaps.
    EXPECT_EQ(all.back() - all.front(), kThreads * kObjectsPerThread - 1);
}

} // namespace
