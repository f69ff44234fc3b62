/*
 * Checks the per-thread message queue. A thread gets a queue from its first peekMessage, and
 * postThreadMessage fails for a thread without one. Messages come out in posting order, and a quit
 * sits behind posted messages until it is removed. msgWaitForMultipleObjects waits on up to
 * kMaximumMessageWaitObjects objects and on new input; input wakes it as kWaitObject0 plus the
 * object count. Each body runs on a fresh thread, so no queue carries over between tests.
 */
#include "platform/message/MessageQueue.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "platform/thread/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform::message {
namespace {

using sync::kErrorSuccess;
using sync::kInfinite;
using sync::kWaitObject0;
using sync::kWaitTimeout;

// Each test body runs on a fresh thread, so that it starts without a queue.
template <class Body>
void onFreshThread(Body body)
{
    // join returns only after the body ends, so its expectations run inside the test, and any
    // captured locals are still alive.
    std::thread(body).join();
}

TEST(MessageQueueTest, PostingNeedsAQueueThatIsMadeByTheThreadsFirstPeek)
{
    onFreshThread([] {
        const uint32_t self = thread::currentThreadId();
        // Before any peek the thread has no queue, so even posting to itself fails.
        EXPECT_EQ(postThreadMessage(self, 0x400, 1, 2), sync::kErrorInvalidThreadId);

        Message message;
        // This peek finds nothing but creates the queue.
        EXPECT_FALSE(peekMessage(message, false));
        EXPECT_EQ(postThreadMessage(self, 0x400, 1, 2), kErrorSuccess);
        ASSERT_TRUE(peekMessage(message, true));
        EXPECT_EQ(message.message, 0x400u);
        EXPECT_EQ(message.wParam, 1u);
        EXPECT_EQ(message.lParam, 2);
        // A thread message carries window 0.
        EXPECT_EQ(message.window, 0u);
    });
}

TEST(MessageQueueTest, PeekTakesMessagesInOrderAndRemovesOnlyWhenAsked)
{
    onFreshThread([] {
        Message message;
        // This peek only creates the queue, so the posts below succeed.
        peekMessage(message, false);
        const uint32_t self = thread::currentThreadId();
        postThreadMessage(self, 0x401, 0, 0);
        postThreadMessage(self, 0x402, 0, 0);

        ASSERT_TRUE(peekMessage(message, false));
        EXPECT_EQ(message.message, 0x401u);
        ASSERT_TRUE(peekMessage(message, true));
        EXPECT_EQ(message.message, 0x401u);
        ASSERT_TRUE(peekMessage(message, true));
        EXPECT_EQ(message.message, 0x402u);
        EXPECT_FALSE(peekMessage(message, true));
        // Dispatching the last message taken, which has window 0, returns 0.
        EXPECT_EQ(dispatchMessage(message), 0);
    });
}

TEST(MessageQueueTest, QuitComesAfterPostedMessagesAndStaysUntilRemoved)
{
    onFreshThread([] {
        // The quit is requested first, yet the later post still arrives, so postQuitMessage leaves
        // the thread with a queue.
        postQuitMessage(7);
        postThreadMessage(thread::currentThreadId(), 0x401, 0, 0);

        Message message;
        ASSERT_TRUE(peekMessage(message, true));
        // The posted message comes out before the earlier quit.
        EXPECT_EQ(message.message, 0x401u);
        // A peek that does not remove returns the quit each time.
        for (int peek = 0; peek < 2; ++peek) {
            ASSERT_TRUE(peekMessage(message, false));
            EXPECT_EQ(message.message, kWmQuit);
            EXPECT_EQ(message.wParam, 7u);
        }
        ASSERT_TRUE(peekMessage(message, true));
        EXPECT_EQ(message.message, kWmQuit);
        EXPECT_FALSE(peekMessage(message, false));
    });
}

TEST(MessageQueueTest, MessageWaitWakesForInputPostedByAnotherThread)
{
    onFreshThread([] {
        // The event starts unsignalled, so only the posted message can end the first wait.
        std::shared_ptr<sync::Event> event = sync::Event::create(u"", true, false).object;
        sync::KernelObject* objects[] = {event.get()};
        Message message;
        // The queue must exist before the other thread posts, or that post fails.
        peekMessage(message, false);

        const uint32_t self = thread::currentThreadId();
        std::thread poster([self] { EXPECT_EQ(postThreadMessage(self, 0x401, 0, 0), kErrorSuccess); });
        // Input wakes the infinite wait and is reported one past the last object's index.
        EXPECT_EQ(msgWaitForMultipleObjects(objects, false, kInfinite).code, kWaitObject0 + 1);
        poster.join();

        event->set();
        // Once the event is set, its index 0 is reported.
        EXPECT_EQ(msgWaitForMultipleObjects(objects, false, 0).code, kWaitObject0);
    });
}

TEST(MessageQueueTest, MessageWaitIgnoresInputThatAPeekHasSeen)
{
    onFreshThread([] {
        // The existing comment says there is no queue yet, so this post is lost; the quit that
        // follows is the input the wait sees.
        postThreadMessage(thread::currentThreadId(), 0x401, 0, 0);   // no queue yet
        postQuitMessage(0);
        // With no objects, input is reported as index 0.
        EXPECT_EQ(msgWaitForMultipleObjects({}, false, 0).code, kWaitObject0);

        Message message;
        ASSERT_TRUE(peekMessage(message, false));
        // Still queued, but seen: the wait is for newer input.
        EXPECT_EQ(msgWaitForMultipleObjects({}, false, 10).code, kWaitTimeout);
        postThreadMessage(thread::currentThreadId(), 0x402, 0, 0);
        // A newly posted message counts as new input and wakes the wait again.
        EXPECT_EQ(msgWaitForMultipleObjects({}, false, 0).code, kWaitObject0);
    });
}

TEST(MessageQueueTest, MessageWaitForAllNeedsEveryObjectAndInput)
{
    onFreshThread([] {
        std::shared_ptr<sync::Event> event = sync::Event::create(u"", true, true).object;
        sync::KernelObject* objects[] = {event.get()};
        // The event is signalled, but with no input the wait-for-all still times out.
        EXPECT_EQ(msgWaitForMultipleObjects(objects, true, 0).code, kWaitTimeout);
        postQuitMessage(0);
        // The quit supplies the input, so every condition now holds.
        EXPECT_EQ(msgWaitForMultipleObjects(objects, true, 0).code, kWaitObject0);
    });
}

TEST(MessageQueueTest, MessageWaitTakesAtMostSixtyThreeObjects)
{
    onFreshThread([] {
        std::vector<std::shared_ptr<sync::Event>> events;
        std::vector<sync::KernelObject*> objects;
        // This builds one object more than the limit.
        for (uint32_t i = 0; i < kMaximumMessageWaitObjects + 1; ++i) {
            events.push_back(sync::Event::create(u"", true, false).object);
            objects.push_back(events.back().get());
        }
        const sync::WaitResult tooMany = msgWaitForMultipleObjects(objects, false, 0);
        EXPECT_EQ(tooMany.code, sync::kWaitFailed);
        EXPECT_EQ(tooMany.error, sync::kErrorInvalidParameter);
        // Exactly the limit is accepted, and the wait times out because no event is set.
        EXPECT_EQ(msgWaitForMultipleObjects(std::span(objects).first(kMaximumMessageWaitObjects), false, 0).code,
                  kWaitTimeout);
    });
}

TEST(MessageQueueTest, QueueEndsWithItsThread)
{
    uint32_t ended = 0;
    onFreshThread([&] {
        Message message;
        peekMessage(message, false);
        ended = thread::currentThreadId();
        EXPECT_EQ(postThreadMessage(ended, 0x401, 0, 0), kErrorSuccess);
    });
    // ended is read after the join; the thread's queue went with it, so posting to its id fails.
    EXPECT_EQ(postThreadMessage(ended, 0x401, 0, 0), sync::kErrorInvalidThreadId);
}

} // namespace
} // namespace platform::message
