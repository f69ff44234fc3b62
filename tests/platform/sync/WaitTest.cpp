/*
 * Covers waitForSingleObject and waitForMultipleObjects over events, mutexes and semaphores. Each
 * returns a WaitResult whose code is kWaitObject0 or kWaitAbandoned0 plus the satisfying index,
 * kWaitTimeout or kWaitFailed, and whose error explains a failure. Argument checks come first.
 * Then come the rules of wait-any, which takes the lowest signalled index and only that object,
 * and of wait-all, which takes nothing until it can take every object at once. Threaded tests show
 * that a blocked wait-all holds no part of its set, that overlapping wait-alls neither deadlock
 * nor lose counts, and that objects of different kinds can wake one wait.
 */
#include "platform/sync/Event.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Semaphore.h"
#include "platform/sync/Wait.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform::sync {
namespace wait_test {
namespace {

// Makes an unnamed event with the given reset kind and initial state.
std::shared_ptr<Event> makeEvent(bool manualReset, bool set)
{
    return Event::create(u"", manualReset, set).object;
}

uint32_t waitCode(KernelObject& object, uint32_t milliseconds)
{
    return waitForSingleObject(object, milliseconds).code;
}

TEST(WaitTest, BadArgumentsFailTheWait)
{
    std::vector<std::shared_ptr<Event>> events;
    std::vector<KernelObject*> objects;
    for (uint32_t i = 0; i < kMaximumWaitObjects + 1; ++i) {
        // These events are manual-reset and signalled, so waits on them succeed at once and leave
        // them signalled for the next case.
        events.push_back(makeEvent(true, true));
        objects.push_back(events.back().get());
    }
    // This event is built by its constructor instead of Event::create. The "object without handle"
    // case expects the wait to refuse it with kErrorInvalidHandle.
    Event unshared(true, true);
    KernelObject* withNull[] = {events[0].get(), nullptr};
    KernelObject* twice[] = {events[0].get(), events[0].get()};
    KernelObject* notShared[] = {&unshared};

    struct Case
    {
        const char* what;
        std::span<KernelObject* const> objects;
        bool waitAll;
        WaitResult expected;
    };
    // The limit is kMaximumWaitObjects, 64 per the case labels: one more fails and exactly that
    // many succeed. A repeated object fails only a wait-all.
    const Case cases[] = {
        {"none", {}, false, {kWaitFailed, kErrorInvalidParameter}},
        {"65 objects", objects, false, {kWaitFailed, kErrorInvalidParameter}},
        {"64 objects", std::span(objects).first(kMaximumWaitObjects), true, {kWaitObject0, kErrorSuccess}},
        {"null entry", withNull, false, {kWaitFailed, kErrorInvalidHandle}},
        {"same object twice, all", twice, true, {kWaitFailed, kErrorInvalidParameter}},
        {"same object twice, any", twice, false, {kWaitObject0, kErrorSuccess}},
        {"object without handle", notShared, false, {kWaitFailed, kErrorInvalidHandle}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A zero timeout keeps every case from blocking.
        const WaitResult result = waitForMultipleObjects(test.objects, test.waitAll, 0);
        EXPECT_EQ(result.code, test.expected.code);
        EXPECT_EQ(result.error, test.expected.error);
    }
}

TEST(WaitTest, WaitForAnyAnswersTheLowestSignalledIndexAndTakesOnlyThatObject)
{
    std::shared_ptr<Event> unset = makeEvent(false, false);
    std::shared_ptr<Event> second = makeEvent(false, true);
    std::shared_ptr<Event> third = makeEvent(false, true);
    KernelObject* objects[] = {unset.get(), second.get(), third.get()};

    // Index 0 is unset, so the first call takes the auto-reset event at index 1, which resets it.
    // The second call must then take index 2, and the third finds nothing.
    EXPECT_EQ(waitForMultipleObjects(objects, false, 0).code, kWaitObject0 + 1);
    EXPECT_EQ(waitForMultipleObjects(objects, false, 0).code, kWaitObject0 + 2);
    EXPECT_EQ(waitForMultipleObjects(objects, false, 10).code, kWaitTimeout);
}

TEST(WaitTest, WaitForAllTakesNothingUntilItCanTakeEverything)
{
    std::shared_ptr<Semaphore> semaphore = Semaphore::create(u"", 1, 1).object;
    std::shared_ptr<Event> autoReset = makeEvent(false, true);
    std::shared_ptr<Event> gate = makeEvent(true, false);
    KernelObject* objects[] = {semaphore.get(), autoReset.get(), gate.get()};

    // The manual-reset gate is unset, so the wait-all cannot be satisfied even though the other
    // two objects are signalled.
    EXPECT_EQ(waitForMultipleObjects(objects, true, 10).code, kWaitTimeout);
    // The failed wait consumed neither the semaphore nor the auto-reset event.
    EXPECT_EQ(waitCode(*semaphore, 0), kWaitObject0);
    EXPECT_EQ(waitCode(*autoReset, 0), kWaitObject0);
    // The two probes above took one semaphore unit and one event signal; these two lines put them
    // back before the real wait-all.
    ASSERT_EQ(semaphore->release(1), kErrorSuccess);
    autoReset->set();

    gate->set();
    // With the gate set, one wait-all takes the semaphore unit and the auto-reset signal together,
    // while the manual-reset gate stays signalled.
    EXPECT_EQ(waitForMultipleObjects(objects, true, 0).code, kWaitObject0);
    EXPECT_EQ(waitCode(*semaphore, 0), kWaitTimeout);
    EXPECT_EQ(waitCode(*autoReset, 0), kWaitTimeout);
    EXPECT_EQ(waitCode(*gate, 0), kWaitObject0);
}

TEST(WaitTest, BlockedWaitForAllLeavesItsObjectsToOthers)
{
    std::shared_ptr<Semaphore> semaphore = Semaphore::create(u"", 1, 1).object;
    std::shared_ptr<Event> gate = makeEvent(true, false);
    std::shared_ptr<Event> waiting = makeEvent(true, false);

    std::thread allWaiter([&] {
        KernelObject* objects[] = {semaphore.get(), gate.get()};
        waiting->set();
        EXPECT_EQ(waitForMultipleObjects(objects, true, kInfinite).code, kWaitObject0);
    });
    ASSERT_EQ(waitCode(*waiting, kInfinite), kWaitObject0);

    // While the other thread waits for both, the semaphore stays free for us.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(waitCode(*semaphore, kInfinite), kWaitObject0);
        ASSERT_EQ(semaphore->release(1), kErrorSuccess);
    }
    gate->set();
    allWaiter.join();
    // After the gate is set, the other thread takes the unit and never gives it back, so the
    // semaphore is empty.
    EXPECT_EQ(waitCode(*semaphore, 0), kWaitTimeout);
}

TEST(WaitTest, WaitForAllWithAnAbandonedMutexAnswersItsIndex)
{
    std::shared_ptr<Event> event = makeEvent(true, true);
    std::shared_ptr<Mutex> mutex = Mutex::create(u"").object;
    // The helper thread ends while holding the mutex, which abandons it.
    std::thread([&] { ASSERT_EQ(waitCode(*mutex, 0), kWaitObject0); }).join();

    KernelObject* objects[] = {event.get(), mutex.get()};
    // The event at index 0 is set, so the wait-all completes with kWaitAbandoned0 plus the mutex's
    // index 1. It also makes this thread the mutex's owner, hence the release.
    EXPECT_EQ(waitForMultipleObjects(objects, true, 0).code, kWaitAbandoned0 + 1);
    EXPECT_EQ(mutex->release(), kErrorSuccess);
}

TEST(WaitTest, OverlappingWaitsForAllDoNotDeadlockOrLoseCounts)
{
    // Threads take pairs of semaphores in opposite orders; the waits must
    // neither deadlock nor take one semaphore of a pair alone.
    std::shared_ptr<Semaphore> first = Semaphore::create(u"", 1, 1).object;
    std::shared_ptr<Semaphore> second = Semaphore::create(u"", 1, 1).object;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            KernelObject* forwards[] = {first.get(), second.get()};
            KernelObject* backwards[] = {second.get(), first.get()};
            for (int round = 0; round < 500; ++round) {
                // Odd t uses forwards and even t uses backwards, so two threads always take the
                // same pair in opposite orders. Each round releases both units it took.
                ASSERT_EQ(waitForMultipleObjects(t % 2 ? forwards : backwards, true, kInfinite).code, kWaitObject0);
                ASSERT_EQ(first->release(1), kErrorSuccess);
                ASSERT_EQ(second->release(1), kErrorSuccess);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    KernelObject* both[] = {first.get(), second.get()};
    // Each semaphore has maximum 1, so this success shows both counts are back to exactly 1 after
    // the 2000 rounds.
    EXPECT_EQ(waitForMultipleObjects(both, true, 0).code, kWaitObject0);
}

TEST(WaitTest, ObjectsOfDifferentKindsWakeOneWait)
{
    std::shared_ptr<Event> event = makeEvent(false, false);
    std::shared_ptr<Semaphore> semaphore = Semaphore::create(u"", 0, 1).object;
    KernelObject* objects[] = {event.get(), semaphore.get()};

    // The release may come before or after the wait begins. Either way only the semaphore is
    // signalled, and the answer is its index 1.
    std::thread releaser([&] { semaphore->release(1); });
    EXPECT_EQ(waitForMultipleObjects(objects, false, kInfinite).code, kWaitObject0 + 1);
    releaser.join();

    std::thread setter([&] { event->set(); });
    // The previous wait emptied the semaphore, so only the auto-reset event at index 0 can wake
    // this wait.
    EXPECT_EQ(waitForMultipleObjects(objects, false, kInfinite).code, kWaitObject0);
    setter.join();
}

TEST(WaitTest, TimeOutEndsAWaitThatNothingSatisfies)
{
    std::shared_ptr<Event> event = makeEvent(true, false);
    // A timeout is not a failure, so the error part stays kErrorSuccess.
    const WaitResult result = waitForSingleObject(*event, 20);
    EXPECT_EQ(result.code, kWaitTimeout);
    EXPECT_EQ(result.error, kErrorSuccess);
}

} // namespace
} // namespace wait_test
} // namespace platform::sync
