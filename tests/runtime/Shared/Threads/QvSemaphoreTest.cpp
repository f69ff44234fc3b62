/*
 * Checks QvSemaphore counting, waking a waiter from another thread, sharing one named semaphore,
 * and the handling of rejected signals and failed creation.
 */
#include "runtime/Shared/Threads/QvSemaphore.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"

namespace {

TEST(QvSemaphoreTest, CountsSignalsAndWaits)
{
    // A null name gives an unnamed semaphore with an initial count of 2, so two zero-timeout waits
    // succeed and the third times out.
    QvSemaphore semaphore(nullptr, 2);
    EXPECT_EQ(semaphore.wait(0).getCode(), QvError::eNoError);
    EXPECT_EQ(semaphore.wait(0).getCode(), QvError::eNoError);
    EXPECT_EQ(semaphore.wait(0).getCode(), QvError::eTimeout);
    EXPECT_EQ(semaphore.signal(3).getCode(), QvError::eNoError);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(semaphore.wait(0).getCode(), QvError::eNoError);
    EXPECT_EQ(semaphore.wait(0).getCode(), QvError::eTimeout);
}

TEST(QvSemaphoreTest, WaitReturnsWhenAnotherThreadSignals)
{
    QvSemaphore semaphore;
    std::thread signaller([&] { semaphore.signal(1); });
    EXPECT_EQ(semaphore.wait(QvSync::kInfinite).getCode(), QvError::eNoError);
    signaller.join();
}

TEST(QvSemaphoreTest, NamedSemaphoreIsSharedAndKeepsItsCount)
{
    QvSemaphore first(u"sem-shared", 1, 2);
    // The name differs only in case, yet the handle is the same object and its count stays at the
    // first constructor's 1; the 5 given here has no effect, so one wait empties it for both.
    QvSemaphore second(u"SEM-SHARED", 5, 2);
    EXPECT_EQ(first.getHandle(), second.getHandle());
    EXPECT_EQ(second.wait(0).getCode(), QvError::eNoError);
    EXPECT_EQ(first.wait(0).getCode(), QvError::eTimeout);
}

TEST(QvSemaphoreTest, BadSignalsAndMissingHandles)
{
    qvtest::LogRecorder log;
    QvSemaphore semaphore(u"sem-bad");
    // A signal of 0 fails, while 2147483647 from a count of 0 reaches the maximum, so a further
    // signal of 1 fails too; each of the two failures is logged at level 6.
    EXPECT_EQ(semaphore.signal(0).getCode(), QvError::eSomeError);
    EXPECT_EQ(semaphore.signal(2147483647).getCode(), QvError::eNoError);
    EXPECT_EQ(semaphore.signal(1).getCode(), QvError::eSomeError);   // past the maximum
    EXPECT_EQ(log.count(u"Signaling semaphore \"sem-bad\" failed", 6), 2u);

    QvSemaphore failed(u"bad\\name", 0, 3);
    EXPECT_FALSE(failed.getHandle());
    EXPECT_EQ(log.count(u"Failed to create semaphore \"Global\\BAD\\NAME\"", 6), 1u);
    EXPECT_EQ(failed.signal(1).getCode(), QvThreadError::eNotInitialized);
    EXPECT_EQ(failed.wait(0).getCode(), QvThreadError::eNotInitialized);
}

} // namespace
