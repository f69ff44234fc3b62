/*
 * Tests the queue layer, where a SharedQueuesProvider hands out queue ids and routes posted
 * messages, and QueuesService instances sharing one provider move them. A sender's postMessage
 * queues a message, and push sends it through the provider, stamping the sender's queue id as its
 * source. The receiver's pull moves it into an inbox, and each deliver call hands one inbox
 * message to the handlers whose filter passes it. Handler changes made during a deliver only take
 * effect at the next one. Further tests cover delegates, a budgeted dispatch schedule, waking a
 * consumer from another thread, and the process-wide provider container opening and closing.
 */
#include "comm/queues/QueuesService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/provider/SingletonContainer.h"
#include "comm/queues/MessageDelegate.h"
#include "comm/queues/QueueConsumer.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/schedule/queues/DispatchSchedules.h"
#include "comm/schedule/task/ScheduleIteration.h"
#include "comm/schedule/task/ScheduleResult.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::queues {
namespace {

// The integer lets tests check delivery order. A source of 0 counts as no source, so hasSource
// turns true only after setSource is given a nonzero queue id. The type defaults to kQueueMessage;
// kLogMessage is passed where a filter should reject the message.
class NumberedQueueMessage : public IQueueMessage
{
public:
    explicit NumberedQueueMessage(int number, int32 type = kQueueMessage) : number(number), _type(type) {}
    int32 type() const override { return _type; }
    bool hasSource() const override { return source != 0; }
    void setSource(int32 queueId) override { source = queueId; }

    const int number;
    int32 source = 0;

private:
    int32 _type;
};

// Every message these tests post is a NumberedQueueMessage, so the downcast gives back the number
// it was built with.
int numberOf(const std::shared_ptr<IQueueMessage>& message)
{
    return std::static_pointer_cast<NumberedQueueMessage>(message)->number;
}

// Collects the numbers of the messages it is handed.
class CollectingQueueHandler : public IMessageHandler
{
public:
    // The number is recorded before the hook runs, so a hook that removes this handler still
    // leaves its own message counted.
    void handleMessage(const std::shared_ptr<IQueueMessage>& message) override
    {
        numbers.push_back(numberOf(message));
        if (whileHandling) whileHandling();
    }
    std::vector<int> numbers;
    // An optional hook run inside handleMessage, used to change the service's handlers in the
    // middle of a deliver.
    std::function<void()> whileHandling;
};

// A wake-up that another thread can wait for, with a bound.
class LatchQueueNotifiable : public notify::INotifiable
{
public:
    // Counting instead of a plain flag means a notify that comes before waitFor is not lost.
    void notify() override
    {
        std::lock_guard<std::mutex> lock(_lock);
        ++_count;
        _changed.notify_all();
    }
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> lock(_lock);
        // The predicate covers spurious wake-ups and notifications that happened before the wait;
        // it returns false if the count is not reached within 20 seconds.
        return _changed.wait_for(lock, std::chrono::seconds(20), [&] { return _count >= count; });
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int _count = 0;
};

// A default provider gives 9 and then 10. A provider built with 2147483646 (one below the int32
// maximum) gives that id once. The next call returns 2011 and leaves id untouched.
TEST(SharedQueuesProviderTest, QueueIdsRunFromNineToTheLastBelowTheLimit)
{
    SharedQueuesProvider provider;
    int32 id = 0;
    ASSERT_EQ(provider.acquireQueueId(id), 2000);
    EXPECT_EQ(id, 9);
    ASSERT_EQ(provider.acquireQueueId(id), 2000);
    EXPECT_EQ(id, 10);

    SharedQueuesProvider nearTheEnd(2147483646);
    ASSERT_EQ(nearTheEnd.acquireQueueId(id), 2000);
    EXPECT_EQ(id, 2147483646);
    // id is reset so the next check shows that the failing call does not write it.
    id = 0;
    EXPECT_EQ(nearTheEnd.acquireQueueId(id), 2011);
    EXPECT_EQ(id, 0);
}

// Both non-null posts to queue 42 return 2008, one before and one after a producer exists, and
// together they log the no-consumer line exactly once. A null message returns 2000.
TEST(SharedQueuesProviderTest, PostingToAQueueWithoutExchangeOrConsumerDropsTheMessage)
{
    qvtest::LogCapture capture;
    SharedQueuesProvider provider;
    EXPECT_EQ(provider.postMessage(42, std::make_shared<NumberedQueueMessage>(1)), 2008);
    EXPECT_EQ(provider.postMessage(42, nullptr), 2000);
    std::shared_ptr<QueueProducer> producer;
    ASSERT_EQ(provider.createProducer(42, producer), 2000);
    EXPECT_EQ(provider.postMessage(42, std::make_shared<NumberedQueueMessage>(1)), 2008);
    EXPECT_EQ(capture.count(2, u"_push: pushing to queue 42 which has no consumers"), 1u);
}

class QueuesServiceTest : public testing::Test
{
protected:
    // Each service loads against the shared provider and gets its own queue id, which tests use as
    // a post target.
    QueuesServiceTest()
    {
        EXPECT_EQ(receiver->load(), 2000);
        EXPECT_EQ(sender->load(), 2000);
    }

    // Discards the pulled count and returns only the pull status.
    int32 pullAll()
    {
        int32 count = 0;
        return receiver->pull(count);
    }

    std::shared_ptr<SharedQueuesProvider> provider = std::make_shared<SharedQueuesProvider>();
    std::shared_ptr<QueuesService> receiver = std::make_shared<QueuesService>(provider);
    std::shared_ptr<QueuesService> sender = std::make_shared<QueuesService>(provider);
    std::shared_ptr<CollectingQueueHandler> handler = std::make_shared<CollectingQueueHandler>();
};

TEST_F(QueuesServiceTest, MessagesTravelFromProducerToHandlerWithTheirSource)
{
    ASSERT_EQ(receiver->addHandler(handler, std::make_shared<MessageTypeFilter>(kQueueMessage)), 2000);
    auto first = std::make_shared<NumberedQueueMessage>(1);
    EXPECT_EQ(sender->postMessage(receiver->getQueueId(), first), 2000);
    EXPECT_EQ(sender->postMessage(receiver->getQueueId(), std::make_shared<NumberedQueueMessage>(2, kLogMessage)),
              2000);
    // A null message is refused with 2002 before it is queued, so push below sends only the two
    // real messages.
    EXPECT_EQ(sender->postMessage(receiver->getQueueId(), nullptr), 2002);
    int32 sent = 0;
    EXPECT_EQ(sender->push(sent), QvStatus::eNo);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(first->source, sender->getQueueId());

    int32 received = 0;
    EXPECT_EQ(receiver->pull(received), QvStatus::eYes);
    EXPECT_EQ(received, 2);
    // A pull while the inbox still holds messages moves nothing and reports a count of 0.
    EXPECT_EQ(receiver->pull(received), QvStatus::eYes);   // inbox not empty: nothing new
    EXPECT_EQ(received, 0);
    EXPECT_EQ(receiver->deliver(), QvStatus::eYes);
    EXPECT_EQ(receiver->deliver(), QvStatus::eNo);
    // The log-typed message fails the kQueueMessage filter, so only message 1 reaches the handler;
    // a further deliver on the drained inbox returns eNo.
    EXPECT_EQ(handler->numbers, (std::vector<int>{1}));
    EXPECT_EQ(receiver->deliver(), QvStatus::eNo);
}

// The receiver already consumes its own queue (2009). The sender cannot also consume the
// receiver's queue (2011). A null policy is refused (2005), and so is a service built without a
// provider (2021).
TEST_F(QueuesServiceTest, ConsumersAreUniquePerIdAndExclusive)
{
    EXPECT_EQ(receiver->addConsumer(receiver->getQueueId(), std::make_shared<SingleConsumerPolicy>()), 2009);
    EXPECT_EQ(sender->addConsumer(receiver->getQueueId(), std::make_shared<SingleConsumerPolicy>()), 2011);
    EXPECT_EQ(sender->addConsumer(77, nullptr), 2005);
    EXPECT_EQ(QueuesService(nullptr).addConsumer(77, std::make_shared<SingleConsumerPolicy>()), 2021);
}

// Pushing to queue 500 with no consumer still counts the message as sent; it waits in the provider
// until the receiver becomes its consumer.
TEST_F(QueuesServiceTest, FlushedMessagesWaitForALaterConsumer)
{
    qvtest::LogCapture capture;
    sender->postMessage(500, std::make_shared<NumberedQueueMessage>(7));
    int32 sent = 0;
    EXPECT_EQ(sender->push(sent), QvStatus::eNo);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(capture.count(2, u"_push: pushing to queue 500 which has no consumers"), 1u);

    ASSERT_EQ(receiver->addConsumer(500, std::make_shared<SingleConsumerPolicy>()), 2000);
    receiver->addHandler(handler, std::make_shared<MessageTypeFilter>(kQueueMessage));
    pullAll();
    receiver->deliver();
    EXPECT_EQ(handler->numbers, (std::vector<int>{7}));
}

TEST_F(QueuesServiceTest, HandlerChangesTakeEffectAtTheNextDeliver)
{
    auto late = std::make_shared<CollectingQueueHandler>();
    auto filter = std::make_shared<MessageTypeFilter>(kQueueMessage);
    receiver->addHandler(handler, filter);
    // The hook runs while message 1 is being delivered. It swaps the handlers, so late only sees
    // messages 2 and 3, from the following deliver calls, and handler sees nothing more.
    handler->whileHandling = [&] {
        receiver->removeHandler(handler);
        receiver->addHandler(late, filter);
    };
    for (int number = 1; number <= 3; ++number) receiver->enqueue(std::make_shared<NumberedQueueMessage>(number));
    pullAll();
    receiver->deliver();
    late->whileHandling = nullptr;
    receiver->deliver();
    receiver->deliver();
    EXPECT_EQ(handler->numbers, (std::vector<int>{1}));
    EXPECT_EQ(late->numbers, (std::vector<int>{2, 3}));
}

// A delegate with a null filter gets both messages, while one filtered on kLogMessage gets only
// message 2. Both are stopped before the fixture's services are destroyed.
TEST_F(QueuesServiceTest, DelegatesWithAndWithoutFilter)
{
    std::vector<int> everything;
    std::vector<int> logsOnly;
    std::shared_ptr<MessageDelegate> all;
    std::shared_ptr<MessageDelegate> filtered;
    ASSERT_EQ(MessageDelegate::create([&](const auto& message) { everything.push_back(numberOf(message)); }, nullptr,
                                      receiver, all),
              2000);
    ASSERT_EQ(MessageDelegate::create([&](const auto& message) { logsOnly.push_back(numberOf(message)); },
                                      std::make_shared<MessageTypeFilter>(kLogMessage), receiver, filtered),
              2000);
    receiver->enqueue(std::make_shared<NumberedQueueMessage>(1));
    receiver->enqueue(std::make_shared<NumberedQueueMessage>(2, kLogMessage));
    pullAll();
    receiver->deliver();
    receiver->deliver();
    EXPECT_EQ(everything, (std::vector<int>{1, 2}));
    EXPECT_EQ(logsOnly, (std::vector<int>{2}));
    all->stop();
    filtered->stop();

    std::shared_ptr<MessageDelegate> orphan;
    EXPECT_EQ(MessageDelegate::create(nullptr, nullptr, {}, orphan), 2007);   // no queues service on this thread
}

// The thread-level postMessage checks the message before looking for a service. A null message
// gets 2002 even though this thread has no service, while a real message gets 2007.
TEST_F(QueuesServiceTest, PostMessageOfTheThreadRefusesAnEmptyMessageFirst)
{
    EXPECT_EQ(thread::service::postMessage(9, nullptr), 2002);
    EXPECT_EQ(thread::service::postMessage(9, std::make_shared<NumberedQueueMessage>(1)), 2007);
}

// Each handled message advances the test counter by 2000, more than the 1000 given to the
// iteration. The pull schedule therefore delivers one message and then stops: it counts two as
// delayed and one over-budget, reports 2 ready and asks to run again.
TEST_F(QueuesServiceTest, DeliveryStopsWhenTheBudgetIsUsed)
{
    qvtest::ScheduleTestCounter counter;
    receiver->addHandler(handler, std::make_shared<MessageTypeFilter>(kQueueMessage));
    handler->whileHandling = [&] { counter.value += 2000; };
    for (int number = 1; number <= 3; ++number) receiver->enqueue(std::make_shared<NumberedQueueMessage>(number));
    auto stats = std::make_shared<schedule::queues::DispatchStats>();
    schedule::queues::PullDispatchSchedule pull(receiver, stats);
    schedule::task::ScheduleIteration iteration(1, 1000, 0);
    schedule::task::ScheduleResult result;
    pull.run(iteration, result);
    EXPECT_EQ(handler->numbers, (std::vector<int>{1}));
    EXPECT_EQ(result.nextDue, schedule::task::ScheduleResult::kRunAgain);
    EXPECT_EQ(result.ready, 2);
    EXPECT_EQ(pull.size(), 2);
    EXPECT_EQ(stats->msgsDelayed, 2u);
    EXPECT_EQ(stats->overBudget, 1u);
    EXPECT_EQ(stats->msgsDelivered, 1u);
}

TEST_F(QueuesServiceTest, AMessageFromAnotherThreadWakesTheConsumer)
{
    auto wakeUp = std::make_shared<LatchQueueNotifiable>();
    // Associating the same notifiable a second time is refused with 2009.
    ASSERT_EQ(receiver->associate(wakeUp), 2000);
    EXPECT_EQ(receiver->associate(wakeUp), 2009);
    receiver->addHandler(handler, std::make_shared<MessageTypeFilter>(kQueueMessage));
    const int32 target = receiver->getQueueId();
    // Joined also when an assertion ends the test early.
    std::jthread producerThread([&] {
        sender->postMessage(target, std::make_shared<NumberedQueueMessage>(5));
        schedule::queues::PushDispatchSchedule push(sender, nullptr);
        schedule::task::ScheduleIteration iteration(1, 0, 0);
        schedule::task::ScheduleResult result;
        // Running the push schedule on the producer thread is what sends the message and wakes the
        // receiver's notifiable; the main thread waits on that wake-up for up to 20 seconds.
        push.run(iteration, result);
    });
    ASSERT_TRUE(wakeUp->waitFor(1));
    // The producer thread is joined before pulling, so the sender is no longer in use when the
    // receiver reads its queue.
    producerThread.join();
    pullAll();
    receiver->deliver();
    EXPECT_EQ(handler->numbers, (std::vector<int>{5}));
}

// A notifiable that counts its wake-ups.
class CountingNotifiable final : public notify::INotifiable
{
public:
    void notify() override { ++wakes; }
    // Atomic because the producer thread increments it while the test thread reads it.
    std::atomic<int> wakes{0};
};

// The producer calls notify in a loop before the notifiable is set and once more after, and the
// test only sets the notifiable once at least one notify has run. The notify after set is seen
// guarantees at least one wake, which is what the test expects. Setting a notifiable a second time
// is refused with 2009.
TEST(QueueConsumerTest, ANotifiableSetWhileAnotherThreadNotifiesIsSeenWhole)
{
    QueueConsumer consumer(nullptr, nullptr);
    const auto notifiable = std::make_shared<CountingNotifiable>();
    std::atomic<bool> notifying{false};
    std::atomic<bool> set{false};
    std::thread producer([&] {
        // Wakes before and after the notifiable is set, as a producer that
        // knows the queue before the logical thread starts does.
        while (!set.load()) {
            consumer.notify();
            notifying = true;
        }
        consumer.notify();
    });
    while (!notifying.load())
        std::this_thread::yield();
    EXPECT_EQ(consumer.setNotifiable(notifiable), 2000);
    set = true;
    producer.join();
    EXPECT_GE(notifiable->wakes.load(), 1);
    EXPECT_EQ(consumer.setNotifiable(notifiable), 2009);
}

TEST(QueuesServiceProviderTest, WithoutAProviderLoadTakesTheProcessWideOne)
{
    qvtest::LogCapture capture;
    // The container is process-wide, so this expectation relies on no earlier test in the process
    // having opened it.
    QueuesService early;
    EXPECT_EQ(early.load(), 2007) << "the queues container was never opened";
    EXPECT_EQ(capture.countStartingWith(3, u"load: unable to obtain a queues provider"), 1u);

    auto& container = provider::SingletonContainer<QueuesProviderFactory>::global();
    const std::shared_ptr<SharedQueuesProvider> shared = container.open();
    ASSERT_NE(shared, nullptr);
    QueuesService loaded;
    EXPECT_EQ(loaded.load(), 2000);
    EXPECT_NE(loaded.getQueueId(), 0);
    EXPECT_EQ(shared->postMessage(loaded.getQueueId(), std::make_shared<NumberedQueueMessage>(3)), 2000)
        << "the service consumes its own queue of the process-wide provider";
    container.close();
    QueuesService late;
    EXPECT_EQ(late.load(), 2014) << "closed for good";
}

} // namespace
} // namespace comm::queues
