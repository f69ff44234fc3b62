/*
 * Tests Semaphore creation limits, the results of release() and the waking of waiters, using
 * zero-timeout waits to count what a semaphore holds. Semaphore::create(name, initial, maximum)
 * returns an error and, only on success, an object. release(count, previous) adds to the count and
 * reports the count before the addition through the optional pointer. It refuses any addition that
 * would pass the maximum.
 */
#include "platform/sync/Semaphore.h"
#include "platform/sync/Wait.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform::sync {
namespace semaphore_test {
namespace {

uint32_t waitCode(KernelObject& object, uint32_t milliseconds)
{
    return waitForSingleObject(object, milliseconds).code;
}

// Takes what the semaphore holds, without blocking.
int32_t drain(Semaphore& semaphore)
{
    // Each successful zero-timeout wait takes one unit. The loop ends at the first timeout, with
    // taken equal to the count the semaphore held.
    int32_t taken = 0;
    while (waitCode(semaphore, 0) == kWaitObject0) ++taken;
    return taken;
}

TEST(SemaphoreTest, CreationChecksTheCounts)
{
    struct Case
    {
        int32_t initial;
        int32_t maximum;
        uint32_t error;
    };
    // The initial count must lie between 0 and the maximum, and the maximum must be positive.
    // 2147483647 is the largest int32_t maximum.
    const Case cases[] = {
        {0, 1, kErrorSuccess},
        {2, 2, kErrorSuccess},
        {0, 2147483647, kErrorSuccess},
        {-1, 1, kErrorInvalidParameter},
        {2, 1, kErrorInvalidParameter},
        {0, 0, kErrorInvalidParameter},
        {0, -5, kErrorInvalidParameter},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.initial << "/" << test.maximum);
        Created<Semaphore> created = Semaphore::create(u"", test.initial, test.maximum);
        EXPECT_EQ(created.error, test.error);
        EXPECT_EQ(created.object != nullptr, test.error == kErrorSuccess);
        if (created.object) {
            // Draining a new semaphore shows the initial count was set, for example 2 in the {2,
            // 2} case.
            EXPECT_EQ(drain(*created.object), test.initial);
        }
    }
}

TEST(SemaphoreTest, ReleaseAnswersThePreviousCountAndKeepsTheMaximum)
{
    std::shared_ptr<Semaphore> semaphore = Semaphore::create(u"", 1, 3).object;
    int32_t previous = -1;
    EXPECT_EQ(semaphore->release(1, &previous), kErrorSuccess);
    EXPECT_EQ(previous, 1);

    previous = -1;
    // The count is 2 after the first release, and adding 2 would make 4, past the maximum of 3. So
    // the call fails and leaves previous at -1.
    EXPECT_EQ(semaphore->release(2, &previous), kErrorTooManyPosts);
    EXPECT_EQ(previous, -1);
    EXPECT_EQ(semaphore->release(0), kErrorInvalidParameter);
    EXPECT_EQ(semaphore->release(-1), kErrorInvalidParameter);

    // 2 + 1 = 3 reaches the maximum exactly and is allowed; draining then takes all 3.
    EXPECT_EQ(semaphore->release(1, &previous), kErrorSuccess);
    EXPECT_EQ(previous, 2);
    EXPECT_EQ(drain(*semaphore), 3);
}

TEST(SemaphoreTest, ReleaseNearTheLargestMaximumDoesNotOverflow)
{
    std::shared_ptr<Semaphore> semaphore = Semaphore::create(u"", 2147483640, 2147483647).object;
    // 2147483640 + 2147483647 does not fit in int32_t. The release must be refused as too many
    // rather than wrap to a small sum that would pass the check.
    EXPECT_EQ(semaphore->release(2147483647), kErrorTooManyPosts);
    // 2147483640 + 7 = 2147483647 equals the maximum, so this succeeds and any further unit fails.
    EXPECT_EQ(semaphore->release(7), kErrorSuccess);
    EXPECT_EQ(semaphore->release(1), kErrorTooManyPosts);
}

TEST(SemaphoreTest, ReleaseWakesAsManyWaitersAsItAdds)
{
    std::shared_ptr<Semaphore> semaphore = Semaphore::create(u"", 0, 10).object;
    std::thread first([&] { EXPECT_EQ(waitCode(*semaphore, kInfinite), kWaitObject0); });
    std::thread second([&] { EXPECT_EQ(waitCode(*semaphore, kInfinite), kWaitObject0); });
    // Three units for two waiters: each waiter takes one, whether it is already blocked or waits
    // later, leaving 1 to drain.
    EXPECT_EQ(semaphore->release(3), kErrorSuccess);
    first.join();
    second.join();
    EXPECT_EQ(drain(*semaphore), 1);
}

} // namespace
} // namespace semaphore_test
} // namespace platform::sync
