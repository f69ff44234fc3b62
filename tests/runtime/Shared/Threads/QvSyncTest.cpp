/*
 * Covers the shared wait helpers of QvSync: makeEventName's name form for each scope,
 * waitForMany's argument checks, any-wait and all-wait results, abandoned mutexes, the
 * message-pumping wait and the 64-slot QvSyncGroup. waitForMany takes an array of objects, a
 * count, a timeout, a wait-all flag, a pump flag and an optional index out-parameter.
 */
#include "runtime/Shared/Threads/QvSync.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/message/MessageQueue.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "runtime/Shared/Threads/QvSemaphore.h"
#include "runtime/Shared/Threads/QvSyncGroup.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"
#include "tests/support/WideText.h"

namespace {

TEST(QvSyncTest, MakeEventNameByScope)
{
    struct Case
    {
        int32 scope;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, u"mixed\\Case"},   {1, u"MIXED\\CASE"}, {2, u"Local\\MIXED\\CASE"},
        {3, u"Global\\MIXED\\CASE"}, {7, u"mixed\\Case"}, {-1, u"mixed\\Case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        QvString name;
        EXPECT_EQ(QvSync::makeEventName(u"mixed\\Case", c.scope, name).getCode(), QvError::eNoError);
        EXPECT_EQ(qvtest::wide(name), c.expected);
    }
}

TEST(QvSyncTest, WaitForManyRejectsBadArguments)
{
    std::vector<std::unique_ptr<QvEvent>> events;
    std::vector<QvSync*> objects;
    for (int i = 0; i < 64; ++i) {
        events.push_back(std::make_unique<QvEvent>(nullptr, 1));
        objects.push_back(events.back().get());
    }
    uint32 index = 99;
    // A null array, a count of 0 and a count of 64 are refused; 63 is the largest count accepted,
    // and with nothing signalled that wait times out.
    EXPECT_EQ(QvSync::waitForMany(nullptr, 1, 0, false, false, &index).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(QvSync::waitForMany(objects.data(), 0, 0, false, false, &index).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(QvSync::waitForMany(objects.data(), 64, 0, false, false, &index).getCode(),
              QvError::ePreconditionFailed);
    EXPECT_EQ(QvSync::waitForMany(objects.data(), 63, 0, false, false, &index).getCode(), QvError::eTimeout);

    QvEvent closed(nullptr, 1);
    closed.close();
    QvSync* withNull[] = {objects[0], nullptr};
    QvSync* withClosed[] = {objects[0], &closed};
    // A null entry or a closed object answers eNullPointer before any wait, leaving index at 99.
    EXPECT_EQ(QvSync::waitForMany(withNull, 2, 0, false, false, &index).getCode(), QvError::eNullPointer);
    EXPECT_EQ(QvSync::waitForMany(withClosed, 2, 0, false, false, &index).getCode(), QvError::eNullPointer);
    EXPECT_EQ(index, 99u);
}

TEST(QvSyncTest, WaitForAnyGivesTheLowestSignalledIndexAndRecordsMutexOwners)
{
    QvEvent first(nullptr, 1);
    QvMutex mutex(u"acquired-by-wait");
    QvEvent last(nullptr, 1);
    last.set();
    QvSync* objects[] = {&first, &mutex, &last};
    uint32 index = 99;
    ASSERT_EQ(QvSync::waitForMany(objects, 3, 0, false, false, &index).getCode(), QvError::eNoError);
    // The free mutex counts as signalled, so its index 1 is reported ahead of the set event at 2:
    // the lowest signalled slot wins.
    EXPECT_EQ(index, 1u);
    // _acquired ran: the mutex knows its owner and unlocks normally.
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());
    EXPECT_EQ(mutex.unlock().getCode(), QvError::eNoError);
    EXPECT_FALSE(mutex.isOwnedByCurrentThread());
}

TEST(QvSyncTest, WaitForAllTakesEverythingOrNothing)
{
    QvEvent autoReset(nullptr, 0);
    QvSemaphore semaphore(nullptr, 1);
    QvEvent manual(nullptr, 1);
    autoReset.set();
    QvSync* objects[] = {&autoReset, &semaphore, &manual};

    // One object missing: nothing is consumed.
    EXPECT_EQ(QvSync::waitForMany(objects, 3, 0, true, false, nullptr).getCode(), QvError::eTimeout);
    EXPECT_EQ(semaphore.wait(0).getCode(), QvError::eNoError);
    semaphore.signal(1);

    manual.set();
    uint32 index = 99;
    // Once all three objects are signalled the wait succeeds with index 0; the auto-reset event is
    // cleared and the semaphore's count is used up, while the manual event stays set.
    EXPECT_EQ(QvSync::waitForMany(objects, 3, 0, true, false, &index).getCode(), QvError::eNoError);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(autoReset.isSet().getCode(), QvStatus::eNo);
    EXPECT_EQ(semaphore.wait(0).getCode(), QvError::eTimeout);
    EXPECT_EQ(manual.isSet().getCode(), QvStatus::eYes);
}

TEST(QvSyncTest, WaitOnAnAbandonedMutexSaysSoAndTakesIt)
{
    QvMutex mutex(u"abandoned-in-wait");
    std::thread owner([&] { mutex.lock(); });
    owner.join();
    QvEvent never(nullptr, 1);
    QvSync* objects[] = {&never, &mutex};
    uint32 index = 99;
    // The wait reports the abandoned mutex's slot and hands this thread its ownership.
    EXPECT_EQ(QvSync::waitForMany(objects, 2, 0, false, false, &index).getCode(), QvThreadError::eWaitAbandoned);
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());
    mutex.unlock();
}

TEST(QvSyncTest, PumpedWaitWithQuitQueuedAnswersCanceledAndLeavesTheQuit)
{
    std::thread pump([] {
        // The quit message, with code 7, is queued on the waiting thread itself before the wait
        // starts.
        platform::message::postQuitMessage(7);
        QvEvent never(nullptr, 1);
        QvSync* objects[] = {&never};
        EXPECT_EQ(QvSync::waitForMany(objects, 1, QvSync::kInfinite, false, true, nullptr).getCode(),
                  QvThreadError::eCanceled);
        platform::message::Message message;
        // The pumped wait answers eCanceled yet leaves a quit with the same code 7 in the queue,
        // so the caller's own loop still sees it.
        ASSERT_TRUE(platform::message::peekMessage(message, true));
        EXPECT_EQ(message.message, platform::message::kWmQuit);
        EXPECT_EQ(message.wParam, 7u);
    });
    pump.join();
}

TEST(QvSyncTest, PumpedWaitTakesMessagesWhileItWaits)
{
    std::thread pump([] {
        namespace message = platform::message;
        uint32 self = 0;
        QvThread::getCurrentThreadId(&self);
        message::Message next;
        message::peekMessage(next, false);   // makes the thread's queue
        // Three messages are posted before the wait; a 20 ms pumped wait on an unset event takes
        // all of them and then times out.
        for (uint32 i = 0; i < 3; ++i) ASSERT_EQ(message::postThreadMessage(self, 0x0400 + i, i, 0), 0u);

        QvEvent event(nullptr, 1);
        QvSync* objects[] = {&event};
        EXPECT_EQ(QvSync::waitForMany(objects, 1, 20, false, true, nullptr).getCode(), QvError::eTimeout);
        EXPECT_FALSE(message::peekMessage(next, false));   // all three were taken and dispatched

        // A signalled object ends the wait after the message in front of it.
        ASSERT_EQ(message::postThreadMessage(self, 0x0400, 0, 0), 0u);
        event.set();
        uint32 index = 99;
        EXPECT_EQ(QvSync::waitForMany(objects, 1, QvSync::kInfinite, false, true, &index).getCode(),
                  QvError::eNoError);
        EXPECT_EQ(index, 0u);
        EXPECT_FALSE(message::peekMessage(next, false));
    });
    pump.join();
}

TEST(QvSyncTest, PumpedWaitTimesOut)
{
    QvEvent never(nullptr, 1);
    QvSync* objects[] = {&never};
    // A 5 ms timeout ends a pumped wait on an unset event with eTimeout even when no messages
    // arrive.
    EXPECT_EQ(QvSync::waitForMany(objects, 1, 5, false, true, nullptr).getCode(), QvError::eTimeout);
}

TEST(QvSyncGroupTest, HoldsSixtyFourButWaitsOnAtMostSixtyThree)
{
    QvSyncGroup group;
    uint32 index = 99;
    // An empty group has nothing to wait on and answers eNotInitialized; a null object is refused
    // and not added.
    EXPECT_EQ(group.wait(0, false, &index).getCode(), QvThreadError::eNotInitialized);
    EXPECT_EQ(group.add(nullptr, &index).getCode(), QvError::eNullPointer);

    std::vector<std::unique_ptr<QvEvent>> events;
    for (uint32 i = 0; i < 64; ++i) {
        events.push_back(std::make_unique<QvEvent>(nullptr, 1));
        ASSERT_EQ(group.add(events.back().get(), &index).getCode(), QvError::eNoError);
        EXPECT_EQ(index, i);
        // At i == 62 the group holds 63 objects, the most a wait takes, so the wait runs and
        // reports the set event at 40.
        if (i == 62) {
            events[40]->set();
            EXPECT_EQ(group.wait(0, false, &index).getCode(), QvError::eNoError);
            EXPECT_EQ(index, 40u);
        }
    }
    QvEvent extra(nullptr, 1);
    // A 65th object is refused with eTooMany and the count stays at 64; a wait on all 64 then
    // fails the same precondition as waitForMany with a count of 64.
    EXPECT_EQ(group.add(&extra, &index).getCode(), QvError::eTooMany);
    EXPECT_EQ(group.getCount(), 64u);
    EXPECT_EQ(group.wait(0, false, &index).getCode(), QvError::ePreconditionFailed);
}

} // namespace
