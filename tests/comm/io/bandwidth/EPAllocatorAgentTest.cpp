/*
 * Drives an EPAllocatorAgent against a fake allocator that is the single consumer of the allocator
 * queue, and checks the traffic both ways. The agent registers its owner's allocations by cookie
 * and learns their ids from kRegistered answers. Value and status answers become calls on the
 * owner, which logs them as strings. The thread harness moves the agent's thread and clock, so
 * each test settles before reading what the fake took. The later tests make the agent a
 * ShapingStack's policy, with the process shaping switch on, and check that the layer's lifetime
 * drives registration, renewal and release.
 */
#include "comm/io/bandwidth/EPAllocatorAgent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/io/stack/ShapingStack.h"
#include "comm/queues/IConsumerPolicy.h"
#include "comm/queues/QueueConsumer.h"
#include "comm/queues/QueuesProviderFactory.h"
#include "comm/transport/GlobalShaping.h"
#include "tests/comm/transport/stack/LayerTestSupport.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::bandwidth {
namespace {

using stack::ShapingDirection;
using stack::ShapingRegistration;

// A shaping layer that records what its allocator hands it.
class RecordingOwner final : public stack::IShapingAllocatee
{
public:
    std::vector<ShapingRegistration> identity() const override { return registrations; }
    // reportDemand and setPeerValue1 log nothing, so they never appear in an expected call list.
    // Every other slot appends its name and the value it got.
    void reportDemand(uint16) override {}
    void grantBudget(uint16 value) override { calls.push_back("budget " + std::to_string(value)); }
    void storeInShaper(uint16 value) override { calls.push_back("store " + std::to_string(value)); }
    void setPeerValue1(uint16) override {}
    void setPeerValue2(uint16 value) override { calls.push_back("peer2 " + std::to_string(value)); }
    void setPeerValue3(uint16 value) override { calls.push_back("peer3 " + std::to_string(value)); }
    void setIndex(uint32 index) override { calls.push_back("index " + std::to_string(index)); }

    // Order matters: the first entry is registered under cookie A and the second under cookie B,
    // as the start test checks. A test can pop an entry before start to make the agent register
    // fewer.
    std::vector<ShapingRegistration> registrations{{0, QvString(u"outbound")}, {1, QvString(u"inbound")}};
    std::vector<std::string> calls;
};

// What the tests read of a message: its type and allocation id.
struct Posted
{
    int32 type;
    int32 id;
    // Defaulted equality lets a whole vector of Posted be compared in one EXPECT_EQ.
    bool operator==(const Posted&) const = default;
};

// The bandwidth allocator's side of queue 6: takes what the agents post and
// answers on the queue each message came from.
class FakeAllocator
{
public:
    // If no current provider exists, the consumer stays null and ready() reports false, which
    // SetUp asserts.
    FakeAllocator()
    {
        queues::QueuesProviderFactory::currentProvider(_provider);
        if (_provider) {
            _provider->createConsumer(EPAllocatorAgent::kAllocatorQueue,
                                      std::make_shared<queues::SingleConsumerPolicy>(), _consumer);
        }
    }
    bool ready() const { return _consumer != nullptr; }

    // Pulls everything queued so far. A nonzero source is kept as the agent's queue, so answer()
    // posts to queue 0 until a message carrying a source has been taken.
    std::vector<std::shared_ptr<AllocatorMessage>> take()
    {
        queues::MessageQueue queue;
        _consumer->pull(queue);
        std::vector<std::shared_ptr<AllocatorMessage>> messages;
        for (auto& message : queue) {
            auto typed = std::static_pointer_cast<AllocatorMessage>(message);
            if (typed->source != 0) _agentQueue = typed->source;
            messages.push_back(std::move(typed));
        }
        return messages;
    }
    // Reduces each taken message to its type and id, for compact comparisons.
    std::vector<Posted> takeKinds()
    {
        std::vector<Posted> kinds;
        for (const auto& message : take()) kinds.push_back({message->messageType, message->allocationId});
        return kinds;
    }
    void answer(std::shared_ptr<AllocatorMessage> message) { _provider->postMessage(_agentQueue, std::move(message)); }

private:
    std::shared_ptr<queues::SharedQueuesProvider> _provider;
    std::shared_ptr<queues::QueueConsumer> _consumer;
    int32 _agentQueue = 0;
};

// The cookie tells the agent which of its two allocations the id belongs to: cookie A sets
// allocationA() and cookie B sets allocationB().
std::shared_ptr<AllocatorMessage> registered(uint64 cookie, int32 id)
{
    auto message = std::make_shared<AllocatorMessage>(AllocatorMessage::kRegistered, id);
    message->cookie = cookie;
    return message;
}

// The agent routes a value answer by id, and the test with id 99 shows that ids it does not hold
// are dropped.
std::shared_ptr<AllocatorMessage> valueFor(int32 id, uint16 value)
{
    auto message = std::make_shared<AllocatorMessage>(AllocatorMessage::kValue, id);
    message->value = value;
    return message;
}

class EPAllocatorAgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the harness thread or the fake's consumer, no test could observe any traffic.
        ASSERT_TRUE(harness.ready());
        ASSERT_TRUE(allocator.ready());
    }
    // Lets the thread flush what the agent posted and deliver the answers.
    void settle() { harness.runOnce(); }
    // Answers the registrations the agent posted (the fake learns its queue from them).
    void grantBoth(int32 idA, int32 idB)
    {
        // The registrations are taken first so the fake learns the agent's queue from them. The
        // test then settles twice before it reads the ids.
        allocator.take();
        allocator.answer(registered(EPAllocatorAgent::kCookieA, idA));
        allocator.answer(registered(EPAllocatorAgent::kCookieB, idB));
        settle();
        settle();
    }

    qvtest::ThreadHarness harness;
    FakeAllocator allocator;
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<EPAllocatorAgent> agent = std::make_shared<EPAllocatorAgent>(owner);
};

TEST_F(EPAllocatorAgentTest, StartRegistersEachAllocationAndTheAnswersStoreTheIds)
{
    ASSERT_EQ(agent->start(), QvError::eNoError);
    settle();
    const auto posted = allocator.take();
    // Start posts only the two registrations, outbound under cookie A and inbound under cookie B.
    ASSERT_EQ(posted.size(), 2u); // the first renewal, at once, has no id to renew
    EXPECT_EQ(posted[0]->messageType, AllocatorMessage::kRegister);
    EXPECT_EQ(posted[0]->cookie, EPAllocatorAgent::kCookieA);
    EXPECT_EQ(posted[0]->name, QvString(u"outbound"));
    EXPECT_EQ(posted[1]->cookie, EPAllocatorAgent::kCookieB);
    EXPECT_EQ(posted[1]->name, QvString(u"inbound"));
    EXPECT_EQ(posted[0]->type(), AllocatorMessage::kCategory);

    grantBoth(11, 12);
    EXPECT_EQ(agent->allocationA(), 11);
    EXPECT_EQ(agent->allocationB(), 12);
    // Only the A grant reaches the owner, as setIndex with the id. The B grant makes no owner
    // call.
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"index 11"}));
}

TEST_F(EPAllocatorAgentTest, TheRenewalRunsEveryMinuteForTheIdsThatAreSet)
{
    // With the inbound registration dropped, only allocation A is ever registered.
    owner->registrations.pop_back();
    ASSERT_EQ(agent->start(), QvError::eNoError);
    settle();
    allocator.take();
    harness.advanceMilliseconds(EPAllocatorAgent::kRenewalMilliseconds);
    // A renewal that finds no granted id posts nothing.
    EXPECT_TRUE(allocator.takeKinds().empty()); // both ids 0

    allocator.answer(registered(EPAllocatorAgent::kCookieA, 21));
    settle();
    // Renewals fire at whole periods after start. The period-one renewal found no id. After id 21
    // arrives, one millisecond short of the second period posts nothing, and the last millisecond
    // brings exactly one kRenew for 21.
    harness.advanceMilliseconds(EPAllocatorAgent::kRenewalMilliseconds - 1);
    settle();
    EXPECT_TRUE(allocator.takeKinds().empty());
    harness.advanceMilliseconds(1);
    settle();
    EXPECT_EQ(allocator.takeKinds(), (std::vector<Posted>{{AllocatorMessage::kRenew, 21}}));
}

TEST_F(EPAllocatorAgentTest, ValuesAndStatusReachTheOwnersSlotsAndUnknownIdsAreDropped)
{
    ASSERT_EQ(agent->start(), QvError::eNoError);
    settle();
    grantBoth(11, 12);
    owner->calls.clear();

    allocator.answer(valueFor(11, 40));
    allocator.answer(valueFor(12, 7));
    // Value 40 for id 11 (allocation A) becomes the budget, value 7 for id 12 (allocation B) goes
    // to peer2, and id 99 matches nothing.
    allocator.answer(valueFor(99, 1));
    auto store = std::make_shared<AllocatorMessage>(AllocatorMessage::kStatus, 0);
    store->value = 3;
    auto peer3 = std::make_shared<AllocatorMessage>(AllocatorMessage::kStatus, 0);
    // A status with selector 0 (the default) goes to storeInShaper, and selector 1 goes to
    // setPeerValue3.
    peer3->selector = 1;
    peer3->value = 4;
    allocator.answer(store);
    allocator.answer(peer3);
    // The settles give every one of the five answers time to be delivered before the call log is
    // read.
    for (int i = 0; i < 6; ++i) settle();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"budget 40", "peer2 7", "store 3", "peer3 4"}));
}

TEST_F(EPAllocatorAgentTest, ADemandBeforeAllocationAIsGrantedAsItIs)
{
    ASSERT_EQ(agent->start(), QvError::eNoError);
    settle();
    allocator.take();
    ShapingDirection record = ShapingDirection::defaultC();
    record.demand = 25;
    // Before allocation A has an id, the demand is granted to the owner directly as its budget,
    // and nothing goes to the allocator.
    EXPECT_EQ(agent->forwardDemand(record), QvError::eNoError);
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"budget 25"}));
    settle();
    EXPECT_TRUE(allocator.takeKinds().empty());

    grantBoth(11, 12);
    // Once ids are set, forwardDemand posts a kDemand for A's id and forwardPeerDemand posts one
    // for B's id. The record's demand and priority are carried in the message.
    EXPECT_EQ(agent->forwardDemand(record), QvError::eNoError);
    EXPECT_EQ(agent->forwardPeerDemand(record), QvError::eNoError);
    settle();
    const auto posted = allocator.take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ((Posted{posted[0]->messageType, posted[0]->allocationId}), (Posted{AllocatorMessage::kDemand, 11}));
    EXPECT_EQ(posted[0]->demand.demand, 25u);
    EXPECT_EQ(posted[0]->demand.priority, ShapingDirection::defaultC().priority);
    EXPECT_EQ((Posted{posted[1]->messageType, posted[1]->allocationId}), (Posted{AllocatorMessage::kDemand, 12}));
}

TEST_F(EPAllocatorAgentTest, StopReleasesEachAllocationOnce)
{
    ASSERT_EQ(agent->start(), QvError::eNoError);
    settle();
    grantBoth(11, 12);
    allocator.take();
    EXPECT_EQ(agent->stop(), QvError::eNoError);
    // A second stop is accepted and adds nothing: each id is released once, and later periods
    // bring no renewal.
    EXPECT_EQ(agent->stop(), QvError::eNoError);
    settle();
    EXPECT_EQ(allocator.takeKinds(),
              (std::vector<Posted>{{AllocatorMessage::kRelease, 11}, {AllocatorMessage::kRelease, 12}}));
    harness.advanceMilliseconds(EPAllocatorAgent::kRenewalMilliseconds);
    EXPECT_TRUE(allocator.takeKinds().empty());
}

TEST_F(EPAllocatorAgentTest, StartAfterTheOwnerIsGoneAnswersVerifyFailed)
{
    // Once the test drops its owner pointer, start cannot reach an owner and answers
    // verify-failed.
    owner.reset();
    EXPECT_EQ(agent->start(), QvError::eVerifyFailed);
}

TEST_F(EPAllocatorAgentTest, ReportsGoOutWithTheirKind)
{
    // Kind 2 is posted as given, while kind 7 is posted as 0. The three values follow in argument
    // order.
    EXPECT_EQ(agent->report(2, 1, 2, 3), QvError::eNoError);
    EXPECT_EQ(agent->report(7, 4, 5, 6), QvError::eNoError);
    settle();
    const auto posted = allocator.take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->messageType, AllocatorMessage::kReport);
    EXPECT_EQ(posted[0]->kind, 2);
    EXPECT_EQ(posted[0]->values, (std::array<uint64, 3>{1, 2, 3}));
    EXPECT_EQ(posted[1]->kind, 0);
}

TEST_F(EPAllocatorAgentTest, AsTheLayersPolicyOpenBindsTheLayerAndStarts)
{
    // This agent is built with no owner. open binds the layer, hands the agent itself back as the
    // channel and starts it, so the two registrations go out.
    auto unbound = std::make_shared<EPAllocatorAgent>();
    std::shared_ptr<stack::IShapingChannel> channel;
    ASSERT_EQ(unbound->open(owner, channel), QvError::eNoError);
    EXPECT_EQ(channel.get(), static_cast<stack::IShapingChannel*>(unbound.get()));
    settle();
    EXPECT_EQ(allocator.takeKinds().size(), 2u);
    int64 due = -1;
    ShapingDirection rule = ShapingDirection::defaultC();
    // With no id granted yet, changeDemand gives the 9 straight to the owner as its budget and
    // sets due to 0.
    EXPECT_EQ(channel->changeDemand(rule, 9, due), QvError::eNoError);
    EXPECT_EQ(due, 0);
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"budget 9"}));
}

// A shaping layer with the agent as its allocator: init registers the layer's
// allocation, and the allocator's value for it becomes the layer's budget.
// The process-wide shaping switch on for one test.
struct ShapingSwitchedOn
{
    // Holds the shaping flag on and the protocol version at 16 for the object's lifetime. The
    // destructor restores both, so other tests see the defaults.
    ShapingSwitchedOn()
    {
        comm::transport::setShapingFlag(true);
        comm::transport::setProcessProtocolVersion(16);
    }
    ~ShapingSwitchedOn()
    {
        comm::transport::setShapingFlag(false);
        comm::transport::setProcessProtocolVersion(comm::transport::kDefaultProtocolVersion);
    }
};

using ShapedLayer = layer_test_support::LayerUnderTest<stack::ShapingStack>;

// An endpoint's shaping layer of the mode whose allocator is the agent.
std::unique_ptr<ShapedLayer> layerServedBy(const std::shared_ptr<EPAllocatorAgent>& agent,
                                           int32 mode = stack::ShapingStack::kUpstreamMode)
{
    // Builds an endpoint-role config with direction 0 at its defaults and the agent as its policy.
    // Each layer gets fresh stats.
    auto config = std::make_shared<stack::ShapingConfig>();
    config->role = stack::ShapingConfig::kEndpointRole;
    config->mode = mode;
    config->directions[0] = ShapingDirection::defaultC();
    config->policy = agent;
    return std::make_unique<ShapedLayer>(config, std::make_shared<stack::ShapingStack::Stats>());
}

TEST_F(EPAllocatorAgentTest, AShapingLayerIsServedThroughTheAgent)
{
    const ShapingSwitchedOn shaping;
    auto policy = std::make_shared<EPAllocatorAgent>();
    {
        // The inner scope ends the layer while the shaping switch declared above is still on.
        const auto layer = layerServedBy(policy);
        ShapedLayer& shaped = *layer;
        EXPECT_EQ(shaped.initResult, QvError::eNoError);
        settle();
        const auto posted = allocator.take();
        // In upstream mode the layer registers only its outbound allocation.
        ASSERT_EQ(posted.size(), 1u); // upstream: the outbound allocation only
        EXPECT_EQ(posted[0]->name, QvString(u"outbound"));
        allocator.answer(registered(EPAllocatorAgent::kCookieA, 5));
        allocator.answer(valueFor(5, 40));
        settle();
        settle();
        EXPECT_EQ(policy->allocationA(), 5);
        EXPECT_EQ(shaped.layer->shaper()->budget(), 1000);
    }
}

// Without an allocator the layer's demand is its budget: one queued byte is a
// grant of 1, 25 bytes per tick, and still leaves.
TEST_F(EPAllocatorAgentTest, WithoutAnAllocatorOneQueuedByteLeaves)
{
    const ShapingSwitchedOn shaping;
    const auto layer = layerServedBy(std::make_shared<EPAllocatorAgent>());
    ShapedLayer& shaped = *layer;
    ASSERT_EQ(shaped.initResult, QvError::eNoError);
    shaped.top->queue(qvtest::packetOf({'x'}));
    std::vector<uint8> sent = qvtest::concatenatedPayloads(shaped.pull());
    // The byte has not yet left after the first pull, so the test advances one tick and expects
    // exactly one notification before pulling again.
    EXPECT_EQ(shaped.layer->shaper()->budget(), 25);
    harness.advanceMilliseconds(stack::ShapingStack::kTickMilliseconds);
    EXPECT_EQ(shaped.notifications(), 1u);
    const std::vector<uint8> next = qvtest::concatenatedPayloads(shaped.pull());
    sent.insert(sent.end(), next.begin(), next.end());
    EXPECT_EQ(sent, std::vector<uint8>{'x'});
}

// Shaping layers served by one agent, as a transport configuration holds it.
class ServedLayerTest : public EPAllocatorAgentTest
{
protected:
    // A layer whose registrations the allocator has taken, unanswered.
    std::unique_ptr<ShapedLayer> openLayer(int32 mode = stack::ShapingStack::kUpstreamMode)
    {
        // Returns the layer after the fake has taken its registrations but before anything is
        // answered, so each test chooses what to grant.
        auto layer = layerServedBy(served, mode);
        EXPECT_EQ(layer->initResult, QvError::eNoError);
        settle();
        allocator.take();
        return layer;
    }

    // Members are built in declaration order and destroyed in reverse, so the switch is on before
    // the agent exists and stays on until the agent is gone.
    const ShapingSwitchedOn shaping;
    const std::shared_ptr<EPAllocatorAgent> served = std::make_shared<EPAllocatorAgent>();
};

TEST_F(ServedLayerTest, TheLayersEndReleasesEachAllocationOnceAndEndsTheRenewals)
{
    // Bidirectional mode registers both allocations, so both ids 5 and 6 are granted.
    auto layer = openLayer(stack::ShapingStack::kBidirectionalMode);
    grantBoth(5, 6);
    ASSERT_EQ(served->allocationB(), 6);
    allocator.take();

    // Ending the layer releases each granted id once. The two periods after that bring no renewal.
    layer.reset();
    settle();
    EXPECT_EQ(allocator.takeKinds(),
              (std::vector<Posted>{{AllocatorMessage::kRelease, 5}, {AllocatorMessage::kRelease, 6}}));
    harness.advanceMilliseconds(EPAllocatorAgent::kRenewalMilliseconds);
    harness.advanceMilliseconds(EPAllocatorAgent::kRenewalMilliseconds);
    settle();
    EXPECT_TRUE(allocator.takeKinds().empty()) << "no renewal once the layer went";
}

TEST_F(ServedLayerTest, ALayerThatGoesAfterANewerOneOpenedTheAgentLeavesTheNewersAllocations)
{
    auto former = openLayer();
    allocator.answer(registered(EPAllocatorAgent::kCookieA, 5));
    settle();
    // The newer layer opens on the same agent, which still holds id 5 from the former layer's
    // answer.
    const auto newer = openLayer();

    // The former layer's end then releases nothing, and id 5 keeps being renewed.
    former.reset();
    settle();
    EXPECT_TRUE(allocator.takeKinds().empty());
    harness.advanceMilliseconds(EPAllocatorAgent::kRenewalMilliseconds);
    settle();
    EXPECT_EQ(allocator.takeKinds(), (std::vector<Posted>{{AllocatorMessage::kRenew, 5}})) << "still renewed";
}

TEST_F(ServedLayerTest, ARegistrationAnsweredAfterTheLayerWentIsReleasedAtOnce)
{
    auto layer = openLayer();
    // The layer goes before any answer, so there is nothing to release yet.
    layer.reset();
    settle();
    EXPECT_TRUE(allocator.takeKinds().empty()) << "nothing was granted yet";

    // A kRegistered arriving after the layer went is released at once, and allocationA() stays 0.
    // The value answer for 7 adds no further message.
    allocator.answer(registered(EPAllocatorAgent::kCookieA, 7));
    allocator.answer(valueFor(7, 40));
    settle();
    settle();
    EXPECT_EQ(allocator.takeKinds(), (std::vector<Posted>{{AllocatorMessage::kRelease, 7}}));
    EXPECT_EQ(served->allocationA(), 0);
}

TEST_F(EPAllocatorAgentTest, ARenewalThatFindsTheOwnerGoneStopsTheAgent)
{
    ASSERT_EQ(agent->start(), QvError::eNoError);
    settle();
    grantBoth(11, 12);
    allocator.take();
    // The owner goes while both ids are held.
    owner.reset();
    // The next renewal releases both ids and stops the agent, so the period after it posts
    // nothing.
    harness.advanceMilliseconds(EPAllocatorAgent::kRenewalMilliseconds);
    settle();
    EXPECT_EQ(allocator.takeKinds(),
              (std::vector<Posted>{{AllocatorMessage::kRelease, 11}, {AllocatorMessage::kRelease, 12}}));
    harness.advanceMilliseconds(EPAllocatorAgent::kRenewalMilliseconds);
    settle();
    EXPECT_TRUE(allocator.takeKinds().empty());
}

} // namespace
} // namespace comm::io::bandwidth
