// The routing engine: channels, peers and their queues, with the platform
// clock injected so that ageing runs on whole seconds chosen by the test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/routing/rpc/EngineFactory.h"
#include "comm/routing/rpc/RpcEngine.h"
#include "comm/routing/rpc/UserPeer.h"
#include "tests/support/comm/ThreadHarness.h"

namespace rpc_engine_test {

using namespace comm::routing::rpc;

// Tests RpcEngine with peers and channels made by EngineFactory: a peer joins a channel by key and
// gets a ChannelQueue. Messages pushed into one member's queue are routed to the other members'
// queues, from which those peers pull them in batches. The fixture puts two peers, local and
// routing, on kChannel, resumes both queues and attaches a listener to routing that records each
// notification payload. Tests move the harness clock in whole seconds to decide which queued
// requests are delivered, resubmitted or dropped when pulled. Each call's code is compared with
// the exact code expected.
constexpr ChannelKey kChannel{1, 3};

// Keeps every payload in arrival order, so tests can count notifications and check what each
// carried.
class CountingListener final : public comm::notify::IPayloadNotifiable<long long>
{
public:
    void notify(const long long& payload) override { payloads.push_back(payload); }
    std::vector<long long> payloads;
};

// Only the id and the timeout vary; the ageing tests treat the timeout as whole seconds.
RpcMessagePtr request(int32 id, int32 timeout = 100)
{
    return std::make_shared<RpcRequest>(id, QvString(u"svc"), QvString(u"proc"), timeout, nullptr, nullptr);
}

class RpcEngineTest : public testing::Test
{
protected:
    // Order matters: both peers and the channel must be in the engine before joinByKey. Each queue
    // must then be resumed, because a fresh queue starts suspended and a suspended queue refuses
    // its own pushes with 2019.
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        local = addPeer();
        routing = addPeer();
        addChannel(kChannel);
        ASSERT_EQ(local->joinByKey(kChannel, localQueue), 2000);
        ASSERT_EQ(routing->joinByKey(kChannel, routingQueue), 2000);
        ASSERT_EQ(local->resume(kChannel), 2000);
        ASSERT_EQ(routing->resume(kChannel), 2000);
        // Only routing has the listener, so payloads record notifications for traffic reaching
        // routing's queue.
        routing->addListener(listener);
    }

    // The factory hands out ids starting at 1, so local gets 1 and routing 2. After addPeer the
    // engine owns the peer and the returned pointer is only borrowed.
    RoutingPeer* addPeer()
    {
        std::unique_ptr<RoutingPeer> peer;
        EXPECT_EQ(factory.createPeer(factory.nextPeerId(), peer), 2000);
        RoutingPeer* raw = peer.get();
        EXPECT_EQ(engine.addPeer(std::move(peer)), 2000);
        return raw;
    }

    RoutingChannel* addChannel(const ChannelKey& key)
    {
        std::unique_ptr<RoutingChannel> channel;
        EXPECT_EQ(factory.createChannel(key, channel), 2000);
        RoutingChannel* raw = channel.get();
        EXPECT_EQ(engine.addChannel(std::move(channel)), 2000);
        return raw;
    }

    int32 pushFromLocal(std::vector<RpcMessagePtr> messages) { return localQueue->push(messages); }

    // Only the count is returned; the pull must give 2000 even when it yields nothing.
    size_t pullRouting()
    {
        RpcMessageList out;
        EXPECT_EQ(routingQueue->pull(out), 2000);
        return out.size();
    }

    qvtest::ThreadHarness harness;
    EngineFactory factory;
    RpcEngine engine;
    RoutingPeer* local = nullptr;
    RoutingPeer* routing = nullptr;
    std::shared_ptr<ChannelQueue> localQueue;
    std::shared_ptr<ChannelQueue> routingQueue;
    std::shared_ptr<CountingListener> listener = std::make_shared<CountingListener>();
};

TEST_F(RpcEngineTest, PeerIdsStartAtOneAndQueuesStartSuspended)
{
    EXPECT_EQ(local->getId(), 1);
    EXPECT_EQ(routing->getId(), 2);
    // A queue built directly, with a null third argument, starts suspended and waiting, and resume
    // on it gives 2019.
    ChannelQueue fresh(1, kChannel, nullptr);
    EXPECT_TRUE(fresh.isSuspended());
    EXPECT_TRUE(fresh.isWaiting());
    EXPECT_EQ(fresh.resume(), 2019);
}

TEST_F(RpcEngineTest, SingleMemberPushReachesNobody)
{
    const ChannelKey lonely{1, 4};
    addChannel(lonely);
    std::shared_ptr<ChannelQueue> queue;
    ASSERT_EQ(local->joinByKey(lonely, queue), 2000);
    ASSERT_EQ(queue->resume(), 2000);
    EXPECT_EQ(queue->push({request(1)}), 2000);
    // With no other member on the channel there is nowhere to route, so routed stays 0 although
    // the push returns 2000.
    EXPECT_EQ(queue->statistics().routed, 0);
}

TEST_F(RpcEngineTest, PullsMoveFiveAtATimeAndWaitingTurnsOnTheNextPush)
{
    std::vector<RpcMessagePtr> six;
    for (int32 id = 1; id <= 6; ++id) six.push_back(request(id));
    // One push of six messages notifies the listener once, with kChannel.payload().
    ASSERT_EQ(pushFromLocal(six), 2000);
    EXPECT_EQ(listener->payloads, std::vector<long long>{kChannel.payload()});
    // A pull hands over at most five messages, so six come out as 5 then 1. The empty third pull
    // sets waiting, so request 7 notifies again, while request 8 finds waiting already cleared and
    // adds no notification.
    EXPECT_EQ(pullRouting(), 5u);
    EXPECT_EQ(pullRouting(), 1u);
    EXPECT_FALSE(routingQueue->isWaiting());
    EXPECT_EQ(pullRouting(), 0u);
    EXPECT_TRUE(routingQueue->isWaiting());
    ASSERT_EQ(pushFromLocal({request(7)}), 2000);
    ASSERT_EQ(pushFromLocal({request(8)}), 2000);
    EXPECT_EQ(listener->payloads.size(), 2u);
    // Counted on the receiving queue: routed 8 arrived, delivered 6 were pulled, and queued 2
    // remain.
    EXPECT_EQ(routingQueue->statistics().routed, 8);
    EXPECT_EQ(routingQueue->statistics().delivered, 6);
    EXPECT_EQ(routingQueue->statistics().queued, 2);
}

TEST_F(RpcEngineTest, AgeingShedsTouchedAndExpiredMessages)
{
    // Each case pushes one request, moves the clock, optionally touches the message part way, and
    // pulls once. The fixture's queue is shared across cases, so counts are deltas from statistics
    // taken before the push.
    struct Case
    {
        const char* name;
        int32 timeout;
        int64 touchAfterSeconds;  // -1: not touched
        int64 pullAfterSeconds;
        size_t delivered;
        int64 resubmitted;
        int64 dropped;
    };
    // The rows fix the age rule: a request pulled after exactly timeout seconds is still
    // delivered, and one second later it is dropped (timeout 5: kept at 5, dropped at 6; timeout
    // 0: kept in the same second, dropped in the next). A touch a whole second after queueing
    // makes it resubmitted instead of delivered; a touch in the same second changes nothing.
    const std::vector<Case> cases = {
        {"touched a second later", 100, 1, 1, 0, 1, 0},
        {"touched in the same second", 100, 0, 0, 1, 0, 0},
        {"timeout 0, same second", 0, -1, 0, 1, 0, 0},
        {"timeout 0, next second", 0, -1, 1, 0, 0, 1},
        {"timeout 5, after 5 seconds", 5, -1, 5, 1, 0, 0},
        {"timeout 5, after 6 seconds", 5, -1, 6, 0, 0, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const QueueStats before = routingQueue->statistics();
        const RpcMessagePtr message = request(1, item.timeout);
        ASSERT_EQ(pushFromLocal({message}), 2000);
        if (item.touchAfterSeconds >= 0) {
            harness.advanceSeconds(item.touchAfterSeconds);
            message->touch();
            harness.advanceSeconds(item.pullAfterSeconds - item.touchAfterSeconds);
        } else {
            harness.advanceSeconds(item.pullAfterSeconds);
        }
        EXPECT_EQ(pullRouting(), item.delivered);
        EXPECT_EQ(routingQueue->statistics().resubmitted - before.resubmitted, item.resubmitted);
        EXPECT_EQ(routingQueue->statistics().dropped - before.dropped, item.dropped);
        // Whatever the outcome, the queue ends empty, so each case starts from queued 0.
        EXPECT_EQ(routingQueue->statistics().queued, 0);
    }
}

TEST_F(RpcEngineTest, SuspendedQueueKeepsWhatOthersPush)
{
    // Suspension stops routing's own pushes, but messages pushed by local still land in its queue
    // and are held.
    ASSERT_EQ(routing->suspend(kChannel), 2000);
    EXPECT_EQ(routingQueue->push({request(1)}), 2019);
    ASSERT_EQ(pushFromLocal({request(2), request(3)}), 2000);
    EXPECT_EQ(pullRouting(), 0u);
    EXPECT_EQ(routingQueue->statistics().queued, 2);
    // told is taken after local's pushes, so the next check isolates the single notification that
    // resume sends for a non-empty queue.
    const size_t told = listener->payloads.size();
    ASSERT_EQ(routing->resume(kChannel), 2000);
    EXPECT_EQ(listener->payloads.size(), told + 1);
    EXPECT_FALSE(routingQueue->isWaiting());
    EXPECT_EQ(pullRouting(), 2u);
    // routed is counted on the receiving queue, so local's queue shows 0 although it sent both
    // messages.
    EXPECT_EQ(localQueue->statistics().routed, 0);
}

TEST_F(RpcEngineTest, AgeingDropsEveryExpiredMessageAndKeepsTheOthersInOrder)
{
    // Timeouts are 1, 0x7FFFFFFF, 1, 100 and 0 seconds. After 2 seconds ids 1, 3 and 5 have
    // outlived them and are dropped on the pull, while 2 and 4 come out in push order.
    ASSERT_EQ(pushFromLocal({request(1, 1), request(2, 0x7FFFFFFF), request(3, 1), request(4, 100), request(5, 0)}),
              2000);
    harness.advanceSeconds(2);
    RpcMessageList out;
    ASSERT_EQ(routingQueue->pull(out), 2000);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->getMessageId(), 2);
    EXPECT_EQ(out[1]->getMessageId(), 4);
    EXPECT_EQ(routingQueue->statistics().dropped, 3);
    EXPECT_EQ(routingQueue->statistics().queued, 0);
}

// Requests for a member that never resumes (a service that is never
// associated): 400 arrive at once, and a minute later one more.
TEST_F(RpcEngineTest, ASuspendedQueueAgesOnPullAndKeepsABoundedBacklog)
{
    struct Case
    {
        const char* name;
        int32 firstTimeout;
    };
    // Only kMaxSuspendedEntries are kept and the oldest go first, so in the first case the
    // far-timeout request is shed by the bound rather than shielding the backlog; both cases then
    // end the same way.
    const Case cases[] = {{"the first with a far timeout", 0x7FFFFFFF}, {"all with one second", 1}};
    constexpr int32 kRequests = 400;
    constexpr int64 kKept = static_cast<int64>(ChannelQueue::kMaxSuspendedEntries);
    // id keeps counting across cases, so every request in the test has its own id.
    int32 id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case suspends again, because the previous case ended by resuming.
        ASSERT_EQ(routing->suspend(kChannel), 2000);
        const QueueStats before = routingQueue->statistics();
        for (int32 index = 0; index < kRequests; ++index)
            ASSERT_EQ(pushFromLocal({request(++id, index == 0 ? c.firstTimeout : 1)}), 2000);
        EXPECT_EQ(routingQueue->statistics().queued, kKept) << "the oldest dropped beyond the bound";
        EXPECT_EQ(routingQueue->statistics().dropped - before.dropped, kRequests - kKept);

        // After 60 seconds every kept one-second request has expired. The pull on the suspended
        // queue returns nothing but still ages the backlog, so all 400 are now counted as dropped.
        harness.advanceSeconds(60);
        EXPECT_EQ(pullRouting(), 0u) << "suspended";
        EXPECT_EQ(routingQueue->statistics().queued, 0) << "aged on the pull";
        EXPECT_EQ(routingQueue->statistics().dropped - before.dropped, kRequests);
        ASSERT_EQ(pushFromLocal({request(++id, 1)}), 2000);
        EXPECT_EQ(routingQueue->statistics().queued, 1);

        // Resuming lets out the single fresh request.
        ASSERT_EQ(routing->resume(kChannel), 2000);
        EXPECT_EQ(pullRouting(), 1u);
    }
}

TEST_F(RpcEngineTest, QueueAverageWeighsTheCurrentLength)
{
    // Traced: average = 0.8 × current length + 0.2 × previous average. Length 2 gives 1.6, then
    // length 3 gives 2.4 + 0.32 = 2.72, and the pull that empties the queue gives 0.2 × 2.72 =
    // 0.544.
    float expected = 0.0F;
    for (size_t length : {2u, 3u}) {
        // The first round pushes two messages and the second one more, so the queue length goes 2,
        // then 3.
        std::vector<RpcMessagePtr> batch(length == 2 ? 2 : 1, nullptr);
        for (auto& message : batch) message = request(1);
        ASSERT_EQ(pushFromLocal(batch), 2000);
        expected = 0.8F * static_cast<float>(length) + 0.2F * expected;
        EXPECT_FLOAT_EQ(routingQueue->statistics().average, expected);
    }
    pullRouting();
    expected = 0.2F * expected;
    EXPECT_FLOAT_EQ(routingQueue->statistics().average, expected);
}

TEST_F(RpcEngineTest, DuplicatesAreRefusedAndTheFirstKept)
{
    // A duplicate channel key or peer id gives 2009 and the engine keeps the first object. A null
    // channel gives 2002, a second join by the same peer 2009, an unknown key 2008, and a peer
    // never added to the engine 2021.
    RoutingChannel* first = nullptr;
    ASSERT_EQ(engine.findChannel(kChannel, first), 2000);
    std::unique_ptr<RoutingChannel> second;
    ASSERT_EQ(factory.createChannel(kChannel, second), 2000);
    EXPECT_EQ(engine.addChannel(std::move(second)), 2009);
    RoutingChannel* kept = nullptr;
    ASSERT_EQ(engine.findChannel(kChannel, kept), 2000);
    EXPECT_EQ(kept, first);
    EXPECT_EQ(engine.addChannel(nullptr), 2002);
    EXPECT_EQ(engine.addPeer(std::make_unique<RoutingPeer>(local->getId())), 2009);
    std::shared_ptr<ChannelQueue> again;
    EXPECT_EQ(local->joinByKey(kChannel, again), 2009);
    EXPECT_EQ(local->joinByKey({9, 9}, again), 2008);
    EXPECT_EQ(RoutingPeer(5).joinByKey(kChannel, again), 2021);
}

TEST_F(RpcEngineTest, RemovedPeerLeavesEveryChannel)
{
    // The kChannel queue from setup is included, so all three of routing's queues are checked
    // after removal.
    std::vector<std::shared_ptr<ChannelQueue>> queues = {routingQueue};
    for (int32 channel : {4, 5}) {
        addChannel({1, channel});
        std::shared_ptr<ChannelQueue> queue;
        ASSERT_EQ(routing->joinByKey({1, channel}, queue), 2000);
        queues.push_back(queue);
    }
    const int32 routingId = routing->getId();
    // Removing the peer takes it out of every channel it joined and suspends each of its queues,
    // which then refuse pushes with 2019.
    ASSERT_EQ(engine.removePeer(routingId), 2000);
    for (int32 channel : {3, 4, 5}) {
        RoutingChannel* found = nullptr;
        ASSERT_EQ(engine.findChannel({1, channel}, found), 2000);
        EXPECT_EQ(found->findMember(routingId), nullptr) << channel;
    }
    for (const auto& queue : queues) {
        EXPECT_TRUE(queue->isSuspended());
        EXPECT_EQ(queue->push({request(1)}), 2019);
    }
    // Removing an id that is already gone also gives 2000, so removePeer can be repeated.
    EXPECT_EQ(engine.removePeer(routingId), 2000);
}

TEST_F(RpcEngineTest, ChannelSideOperations)
{
    RoutingChannel* channel = nullptr;
    ASSERT_EQ(engine.findChannel(kChannel, channel), 2000);
    // Unknown member ids give 2008. Leaving drops the peer's queue for the channel, and the old
    // queue refuses pushes. joinById returns a new queue that the peer then reports from
    // findQueue, and removing the channel leaves that queue refusing pushes too.
    EXPECT_EQ(channel->suspendMember(99), 2008);
    EXPECT_EQ(channel->suspendMember(local->getId()), 2000);
    EXPECT_TRUE(localQueue->isSuspended());
    EXPECT_EQ(channel->resumeMember(local->getId()), 2000);
    EXPECT_EQ(channel->leaveById(local->getId()), 2000);
    EXPECT_EQ(local->findQueue(kChannel), nullptr);
    EXPECT_EQ(localQueue->push({request(1)}), 2019);
    std::shared_ptr<ChannelQueue> rejoined;
    EXPECT_EQ(channel->joinById(local->getId(), rejoined), 2000);
    EXPECT_EQ(local->findQueue(kChannel), rejoined);
    ASSERT_EQ(engine.removeChannel(kChannel), 2000);
    EXPECT_EQ(rejoined->push({request(1)}), 2019);
}

TEST_F(RpcEngineTest, UserPeerDrainsInBatchesOfFive)
{
    // UserPeer wraps an existing RoutingPeer and works by channel key.
    UserPeer user(*local);
    const size_t before = listener->payloads.size();
    // Twelve pushes notify the listener only once, because the first clears routing's waiting
    // state and nothing pulls in between.
    for (int32 id = 1; id <= 12; ++id) ASSERT_EQ(user.push(kChannel, request(id)), 2000);
    EXPECT_EQ(listener->payloads.size(), before + 1);
    UserPeer far(*routing);
    RpcMessageList out;
    // pullAll collects all twelve in push order, although the queue releases at most five per
    // pull.
    ASSERT_EQ(far.pullAll(kChannel, out), 2000);
    ASSERT_EQ(out.size(), 12u);
    for (int32 index = 0; index < 12; ++index) EXPECT_EQ(out[index]->getMessageId(), index + 1);
    QueueStats stats;
    ASSERT_EQ(far.getStats(kChannel, stats), 2000);
    EXPECT_EQ(stats.delivered, 12);

    const ChannelKey absent{7, 2};
    // stats is preset to a non-zero value, so the checks show that getStats resets it for an
    // unknown channel while returning 2008.
    stats.routed = 5;
    EXPECT_EQ(user.getStats(absent, stats), 2008);
    EXPECT_EQ(stats.routed, 0);
    EXPECT_EQ(stats.average, 0.0F);
    EXPECT_EQ(user.push(absent, request(1)), 2008);
    EXPECT_EQ(user.pullAll(absent, out), 2008);
    // A channel the peer has not joined reports as suspended.
    EXPECT_TRUE(user.isSuspended(absent));
    EXPECT_FALSE(user.isSuspended(kChannel));
    EXPECT_EQ(user.getId(), 1);
}

} // namespace rpc_engine_test
