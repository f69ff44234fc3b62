/*
 * Exercises Mutex ownership through the shared wait functions. A zero-timeout waitForSingleObject
 * acts as a try-lock, release() undoes one acquisition, and ownerThreadId() reports the holder, or
 * 0 when the mutex is free. Each test creates an unnamed mutex with Mutex::create(u"") and drives
 * it from the test thread and from short-lived helper threads, which are joined before the outcome
 * is checked. Recursive locking, release by a non-owner, waking a blocked waiter and abandonment
 * when an owning thread ends are each checked against the kWait and kError codes.
 */
#include "platform/sync/Event.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Wait.h"
#include "platform/thread/Thread.h"
#include "platform/thread/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace platform::sync {
namespace mutex_test {
namespace {

// Keeps only the wait code and drops the error part of the WaitResult, for checks that expect a
// code alone.
uint32_t waitCode(KernelObject& object, uint32_t milliseconds)
{
    return waitForSingleObject(object, milliseconds).code;
}

// Runs the body on another thread and waits for that thread to end.
void onOtherThread(const std::function<void()>& body)
{
    // The body may capture the caller's locals by reference. Joining before returning keeps those
    // locals alive for the whole body and makes its effects visible to the caller.
    std::thread other(body);
    other.join();
}

TEST(MutexTest, OwnerLocksRecursivelyAndNeedsOneReleasePerLock)
{
    std::shared_ptr<Mutex> mutex = Mutex::create(u"").object;
    ASSERT_EQ(waitCode(*mutex, 0), kWaitObject0);
    ASSERT_EQ(waitCode(*mutex, 0), kWaitObject0);
    EXPECT_EQ(mutex->ownerThreadId(), thread::currentThreadId());

    // The test thread holds two acquisitions here, so another thread's zero-timeout wait times
    // out. After the first release one acquisition remains, so the second probe must still time
    // out.
    onOtherThread([&] { EXPECT_EQ(waitCode(*mutex, 0), kWaitTimeout); });
    EXPECT_EQ(mutex->release(), kErrorSuccess);
    onOtherThread([&] { EXPECT_EQ(waitCode(*mutex, 0), kWaitTimeout); });
    EXPECT_EQ(mutex->release(), kErrorSuccess);
    // Owner id 0 means no thread holds the mutex, now that the number of releases matches the
    // number of locks.
    EXPECT_EQ(mutex->ownerThreadId(), 0u);

    onOtherThread([&] {
        EXPECT_EQ(waitCode(*mutex, 0), kWaitObject0);
        EXPECT_EQ(mutex->release(), kErrorSuccess);
    });
}

TEST(MutexTest, ReleaseByAThreadThatDoesNotOwnItFails)
{
    std::shared_ptr<Mutex> mutex = Mutex::create(u"").object;
    // A fresh mutex has no owner, so even the thread that created it cannot release it.
    EXPECT_EQ(mutex->release(), kErrorNotOwner);

    ASSERT_EQ(waitCode(*mutex, 0), kWaitObject0);
    onOtherThread([&] { EXPECT_EQ(mutex->release(), kErrorNotOwner); });
    EXPECT_EQ(mutex->ownerThreadId(), thread::currentThreadId());
    EXPECT_EQ(mutex->release(), kErrorSuccess);
    // The only acquisition was released on the line before, so this second release finds the
    // thread is not the owner.
    EXPECT_EQ(mutex->release(), kErrorNotOwner);
}

TEST(MutexTest, ReleaseWakesABlockedWaiter)
{
    std::shared_ptr<Mutex> mutex = Mutex::create(u"").object;
    // This event is manual-reset and starts unset. The other thread sets it just before blocking,
    // so the release below may run before or after that thread really blocks. Either order must
    // end with the other thread owning the mutex.
    std::shared_ptr<Event> waiting = Event::create(u"", true, false).object;
    ASSERT_EQ(waitCode(*mutex, 0), kWaitObject0);

    std::thread other([&] {
        waiting->set();
        EXPECT_EQ(waitCode(*mutex, kInfinite), kWaitObject0);
        EXPECT_EQ(mutex->release(), kErrorSuccess);
    });
    ASSERT_EQ(waitCode(*waiting, kInfinite), kWaitObject0);
    EXPECT_EQ(mutex->release(), kErrorSuccess);
    other.join();
}

// The owner ending while owning abandons the mutex: the next acquisition,
// and only that one, answers kWaitAbandoned0. Both our threads and threads
// started elsewhere count.
TEST(MutexTest, OwnerThreadEndingAbandonsTheMutex)
{
    struct Case
    {
        const char* kind;
        // Runs a body on a thread of the named kind and returns only after that thread has ended.
        std::function<void(const std::function<void()>&)> runToEnd;
    };
    const Case cases[] = {
        {"std::thread", [](const std::function<void()>& body) { onOtherThread(body); }},
        {"platform thread",
         [](const std::function<void()>& body) {
             // The thread is created suspended, then resumed and waited on as a KernelObject. So
             // the body has finished and the thread has ended before runToEnd returns.
             std::shared_ptr<thread::Thread> owner = thread::Thread::createSuspended([body] {
                 body();
                 return 0u;
             }).thread;
             owner->resume();
             waitForSingleObject(*owner, kInfinite);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.kind);
        std::shared_ptr<Mutex> mutex = Mutex::create(u"").object;
        // The body locks twice and ends without releasing, which leaves the mutex owned by a
        // finished thread.
        test.runToEnd([&] {
            EXPECT_EQ(waitCode(*mutex, 0), kWaitObject0);
            EXPECT_EQ(waitCode(*mutex, 0), kWaitObject0);
        });

        // The abandoning acquisition makes this thread the owner. The wait after the release shows
        // that the abandoned state is answered only once.
        EXPECT_EQ(waitCode(*mutex, 0), kWaitAbandoned0);
        EXPECT_EQ(mutex->release(), kErrorSuccess);
        EXPECT_EQ(waitCode(*mutex, 0), kWaitObject0);
        EXPECT_EQ(mutex->release(), kErrorSuccess);
    }
}

TEST(MutexTest, WaiterBlockedOnEndingOwnerGetsTheMutexAbandoned)
{
    std::shared_ptr<Mutex> mutex = Mutex::create(u"").object;
    // owned tells the test that the owner holds the mutex, and end lets the owner finish. other is
    // never set, so only the mutex can satisfy the waiter.
    std::shared_ptr<Event> owned = Event::create(u"", true, false).object;
    std::shared_ptr<Event> end = Event::create(u"", true, false).object;
    std::shared_ptr<Event> other = Event::create(u"", true, false).object;

    std::thread owner([&] {
        ASSERT_EQ(waitCode(*mutex, 0), kWaitObject0);
        owned->set();
        waitCode(*end, kInfinite);
    });
    ASSERT_EQ(waitCode(*owned, kInfinite), kWaitObject0);

    std::thread waiter([&] {
        KernelObject* objects[] = {other.get(), mutex.get()};
        // The mutex is index 1 of the wait-any array, so its abandoned answer is kWaitAbandoned0 +
        // 1. The waiter may begin waiting before or after the owner ends; either way it must get
        // this code and become the owner.
        EXPECT_EQ(waitForMultipleObjects(objects, false, kInfinite).code, kWaitAbandoned0 + 1);
        EXPECT_EQ(mutex->ownerThreadId(), thread::currentThreadId());
        EXPECT_EQ(mutex->release(), kErrorSuccess);
    });
    end->set();
    owner.join();
    waiter.join();
}

TEST(MutexTest, ReleasedMutexIsNotAbandonedWhenItsLastOwnerEnds)
{
    std::shared_ptr<Mutex> mutex = Mutex::create(u"").object;
    onOtherThread([&] {
        // The thread acquires and releases before it ends, so it leaves no owner and the later
        // acquisition is an ordinary kWaitObject0.
        ASSERT_EQ(waitCode(*mutex, 0), kWaitObject0);
        EXPECT_EQ(mutex->release(), kErrorSuccess);
    });
    EXPECT_EQ(waitCode(*mutex, 0), kWaitObject0);
    EXPECT_EQ(mutex->release(), kErrorSuccess);
}

} // namespace
} // namespace mutex_test
} // namespace platform::sync
