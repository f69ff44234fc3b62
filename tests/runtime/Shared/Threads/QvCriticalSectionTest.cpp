/*
 * Checks that QvCriticalSection lets its holder enter again while other threads wait for the last
 * leave. Also checks that QvMutexLock counts only the locks that succeeded: on a mutex without a
 * handle, after a thread ended while holding it, and when shared through createShared.
 */
#include "runtime/Shared/Threads/QvCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "runtime/Shared/Threads/QvMutexLock.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"

namespace {

TEST(QvCriticalSectionTest, HolderEntersAgainOthersWaitForTheLastLeave)
{
    QvCriticalSection section;
    // The outer lock still holds the section after the inner one leaves, which is what keeps the
    // other thread out below.
    QvCriticalSectionLock outer(section);
    {
        // Callers call back into code that takes the same section.
        QvCriticalSectionLock inner(section);
        EXPECT_TRUE(inner.isLocked());
    }
    std::atomic<bool> entered{false};
    std::thread other([&] {
        QvCriticalSectionLock lock(section);
        entered = true;
    });
    // The sleep gives the other thread time to try; entered staying false shows that the inner
    // leave did not free the section.
    QvThread::sleep(10);
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(outer.unlock().getCode(), QvError::eNoError);
    other.join();
    EXPECT_TRUE(entered.load());
    // Nothing held any more: a second unlock is refused, the destructor leaves nothing.
    EXPECT_EQ(outer.unlock().getCode(), QvError::eSomeError);
    EXPECT_EQ(outer.lock().getCode(), QvError::eNoError);
    EXPECT_TRUE(outer.isLocked());
}

TEST(QvMutexLockTest, CountsOnlyLocksThatSucceeded)
{
    qvtest::LogRecorder log;
    // The backslash name leaves the mutex without a handle. Lock fails with eNotInitialized,
    // isLocked stays false and unlock finds nothing to release.
    QvMutex broken(u"bad\\name", 3);   // no handle: every lock fails
    {
        QvMutexLock lock(broken);
        EXPECT_FALSE(lock.isLocked());
        EXPECT_EQ(lock.lock().getCode(), QvThreadError::eNotInitialized);
        EXPECT_FALSE(lock.isLocked());
        EXPECT_EQ(lock.unlock().getCode(), QvError::eSomeError);
    }

    QvMutex mutex(u"counted");
    {
        QvMutexLock lock(mutex);
        EXPECT_TRUE(lock.isLocked());
        // A second lock nests. After one unlock the mutex is still owned, and the destructor
        // releases the remaining hold.
        EXPECT_EQ(lock.lock().getCode(), QvError::eNoError);
        EXPECT_EQ(lock.unlock().getCode(), QvError::eNoError);
        EXPECT_TRUE(mutex.isOwnedByCurrentThread());
    }
    EXPECT_FALSE(mutex.isOwnedByCurrentThread());
}

TEST(QvMutexLockTest, LockAfterAbandonmentIsHeld)
{
    QvMutex mutex(u"abandoned-lock");
    // The thread ends without unlocking; the lock below must still be taken.
    std::thread owner([&] { mutex.lock(); });
    owner.join();
    {
        QvMutexLock lock(mutex);
        EXPECT_TRUE(lock.isLocked());
    }
    EXPECT_FALSE(mutex.isOwnedByCurrentThread());
}

TEST(QvMutexLockTest, SharedLockUnlocksWithItsLastHolder)
{
    QvMutex mutex(u"shared-lock");
    // createShared keeps the mutex held until the last shared_ptr copy goes; the other thread then
    // proves that it was released.
    std::shared_ptr<QvMutexLock> first = QvMutexLock::createShared(mutex);
    ASSERT_TRUE(first);
    std::shared_ptr<QvMutexLock> second = first;
    first.reset();
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());
    second.reset();
    EXPECT_FALSE(mutex.isOwnedByCurrentThread());
    std::thread other([&] {
        EXPECT_EQ(mutex.lock().getCode(), QvError::eNoError);
        mutex.unlock();
    });
    other.join();
}

} // namespace
