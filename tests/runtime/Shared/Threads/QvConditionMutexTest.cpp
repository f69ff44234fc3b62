#include "runtime/Shared/Threads/QvCondition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/Shared/Threads/QvThread.h"

TEST(QvConditionMutexTest, WaitWithMutexTimesOutWithTheMutexHeldAgain)
{
    QvCondition condition;
    QvMutex mutex(u"ConditionMutexTimeout");
    ASSERT_EQ(mutex.lock().getCode(), QvError::eNoError);
    EXPECT_EQ(condition.waitWithMutex(mutex, 5).getCode(), QvError::eTimeout);
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());
    mutex.unlock();
}

TEST(QvConditionMutexTest, SignalWakesAMutexWaiterWithTheMutexHeld)
{
    QvCondition condition;
    QvMutex mutex(u"ConditionMutexSignal");
    bool ready = false;            // guarded by mutex
    std::atomic<bool> waiting{false};
    int32 lastAnswer = 0;
    bool heldOnWake = false;
    std::thread waiter([&] {
        mutex.lock();
        waiting = true;
        while (!ready) lastAnswer = condition.waitWithMutex(mutex, QvSync::kInfinite).getCode();
        heldOnWake = mutex.isOwnedByCurrentThread();
        mutex.unlock();
    });
    // The waiter releases the mutex only inside its wait, so taking it here
    // means the waiter is counted in (or has not yet looked at the flag).
    while (!waiting.load()) std::this_thread::yield();
    mutex.lock();
    ready = true;
    EXPECT_EQ(condition.signal().getCode(), QvError::eNoError);
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(lastAnswer, QvError::eNoError);
    EXPECT_TRUE(heldOnWake);
}
