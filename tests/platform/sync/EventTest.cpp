/*
 * Checks manual-reset and auto-reset events through waitForSingleObject, with zero or short
 * timeouts and with threads blocked on an infinite wait. The create arguments are the name,
 * whether the event resets manually, and whether it starts set.
 */
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace platform::sync {
namespace event_test {
namespace {

uint32_t waitCode(KernelObject& object, uint32_t milliseconds)
{
    return waitForSingleObject(object, milliseconds).code;
}

// Polls until the condition holds; false after a generous limit.
template <class Condition>
bool eventually(Condition condition)
{
    // Polls every 1 ms up to a ten-second limit, so a slow machine does not fail the test but a
    // hang does.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(EventTest, ManualResetStaysSetUntilReset)
{
    std::shared_ptr<Event> event = Event::create(u"", true, false).object;
    EXPECT_EQ(waitCode(*event, 0), kWaitTimeout);

    event->set();
    EXPECT_EQ(waitCode(*event, 0), kWaitObject0);
    EXPECT_EQ(waitCode(*event, 0), kWaitObject0);

    event->reset();
    EXPECT_EQ(waitCode(*event, 10), kWaitTimeout);
}

TEST(EventTest, AutoResetIsConsumedBySatisfiedWait)
{
    Created<Event> created = Event::create(u"", false, true);
    ASSERT_EQ(created.error, kErrorSuccess);
    EXPECT_FALSE(created.object->isManualReset());

    EXPECT_EQ(waitCode(*created.object, 0), kWaitObject0);
    EXPECT_EQ(waitCode(*created.object, 0), kWaitTimeout);

    // Setting twice before anyone waits still releases one wait.
    created.object->set();
    created.object->set();
    EXPECT_EQ(waitCode(*created.object, 0), kWaitObject0);
    EXPECT_EQ(waitCode(*created.object, 0), kWaitTimeout);
}

TEST(EventTest, AutoResetReleasesExactlyOneBlockedWaiterPerSet)
{
    std::shared_ptr<Event> event = Event::create(u"", false, false).object;
    constexpr int kWaiters = 4;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            // Each waiter counts only a successful wait. Threads not yet released keep blocking
            // until a later set.
            if (waitCode(*event, kInfinite) == kWaitObject0) ++released;
        });
    }

    // Each round's single set must release exactly one more waiter. After four rounds every thread
    // has returned, so join cannot hang, and the event is left unset.
    for (int round = 1; round <= kWaiters; ++round) {
        event->set();
        ASSERT_TRUE(eventually([&] { return released.load() == round; }));
        // Give a wrongly woken second waiter time to show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(released.load(), round);
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(waitCode(*event, 0), kWaitTimeout);
}

TEST(EventTest, ManualResetReleasesEveryBlockedWaiter)
{
    std::shared_ptr<Event> event = Event::create(u"", true, false).object;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (waitCode(*event, kInfinite) == kWaitObject0) ++released;
        });
    }
    // A single set must wake all four waiters, and join returning proves that it did.
    event->set();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 4);
}

} // namespace
} // namespace event_test
} // namespace platform::sync
