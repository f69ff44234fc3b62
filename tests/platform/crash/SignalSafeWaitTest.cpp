/*
 * Tests waitWhileEqual, which blocks while an atomic word still holds the given value and returns
 * true once it differs or false on timeout, and wakeAll, which releases waiters.
 */
#include "platform/crash/SignalSafeWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform::crash {
namespace {

TEST(SignalSafeWaitTest, AWordThatDoesNotChangeTimesOut)
{
    std::atomic<uint32_t> word{5};
    EXPECT_FALSE(waitWhileEqual(word, 5, 20));
    EXPECT_FALSE(waitWhileEqual(word, 5, 0));
}

TEST(SignalSafeWaitTest, AnotherValueReturnsAtOnce)
{
    std::atomic<uint32_t> word{5};
    EXPECT_TRUE(waitWhileEqual(word, 4, 0));
    EXPECT_TRUE(waitWhileEqual(word, 4, -1));
}

TEST(SignalSafeWaitTest, AChangeWithAWakeEndsTheWait)
{
    std::atomic<uint32_t> word{0};
    std::thread setter([&] {
        word.store(1);
        wakeAll(word);
    });
    // Whether the store lands before or after the wait starts, the wait must end with true.
    EXPECT_TRUE(waitWhileEqual(word, 0, -1));
    setter.join();
    EXPECT_EQ(word.load(), 1u);
}

} // namespace
} // namespace platform::crash
