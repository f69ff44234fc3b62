/*
 * Builds the shaping layer in a layer harness, with one recording object serving as both its
 * allocator policy and its channel. The tests check init validation, pass-through when shaping is
 * off, per-tick pacing of the upstream stream, demand changes, periodic counter reports, values
 * carried between bidirectional peers, malformed input and construction inside a peer block.
 * Shaping depends on a process-wide flag and protocol version: switchShapingOn sets both and
 * TearDown restores them after every test. Time moves only when the harness is advanced, so tick
 * boundaries are checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/io/stack/ShapingStack.h"
#include "comm/time/PlatformTime.h"
#include "comm/transport/stack/PeerBlock.h"
#include "comm/transport/GlobalShaping.h"
#include "tests/comm/transport/stack/LayerTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/RpcEndpointSide.h"
#include "tests/support/comm/ThreadHarness.h"

using namespace comm::io::stack;
using comm::stack::PacketList;

namespace shaping_stack_test {

using ShapingLayer = layer_test_support::LayerUnderTest<ShapingStack>;

// An allocator that opens one recording channel per layer.
class RecordingPolicy final : public IShapingPolicy, public IShapingChannel
{
public:
    // Fails with openResult when set. Otherwise it keeps the layer only weakly, so the recorder
    // never keeps it alive, and hands itself out as the channel.
    int32 open(std::weak_ptr<IShapingAllocatee> layer, std::shared_ptr<IShapingChannel>& channel) override
    {
        if (openResult != QvError::eNoError) return openResult;
        opened = std::move(layer);
        // The aliasing constructor with an empty owner gives a pointer to this recorder that owns
        // nothing. Handing it out therefore neither extends nor ends the recorder's life.
        channel = std::shared_ptr<IShapingChannel>(std::shared_ptr<void>(), this);
        return QvError::eNoError;
    }
    void setRule(const ShapingDirection& rule) override { rules.push_back(rule); }
    void reportStatus(const ShapingStatus& status) override { statuses.push_back(status); }
    void reportQueued(uint64 queuedBytes) override { queued.push_back(queuedBytes); }
    // Fails with demandResult when set. Otherwise it records the demand and tells the layer to
    // apply it at demandDue.
    int32 changeDemand(const ShapingDirection&, uint64 demand, int64& dueMilliseconds) override
    {
        if (demandResult != QvError::eNoError) return demandResult;
        demands.push_back(demand);
        dueMilliseconds = demandDue;
        return QvError::eNoError;
    }
    int32 applyDemand(const ShapingDirection&, uint64 demand) override
    {
        applied.push_back(demand);
        return QvError::eNoError;
    }
    void reportPeerDemand(const ShapingDirection&, uint64 demand) override { peerDemands.push_back(demand); }
    // Allowing the tick to stop lets the tests see ticking end once nothing is queued.
    bool mayStopTick() override { return true; }
    void reportStats(uint64 bytesRead, uint64 bytesWritten, uint64 connects) override
    {
        reports.push_back({bytesRead, bytesWritten, connects});
    }
    void close() override { ++closes; }

    int32 openResult = QvError::eNoError;
    std::weak_ptr<IShapingAllocatee> opened;
    std::vector<ShapingDirection> rules;
    std::vector<ShapingStatus> statuses;
    std::vector<uint64> queued;
    std::vector<std::vector<uint64>> reports;
    int32 demandResult = QvError::eNoError;
    int64 demandDue = 0;
    std::vector<uint64> demands;
    std::vector<uint64> applied;
    std::vector<uint64> peerDemands;
    int closes = 0;
};

// Sets only directions[0], the rule the endpoint role needs at init.
std::shared_ptr<ShapingConfig> shapingConfig(int32 role, int32 mode, std::shared_ptr<IShapingPolicy> policy)
{
    auto config = std::make_shared<ShapingConfig>();
    config->role = role;
    config->mode = mode;
    config->reserved = 1; // rpc
    config->directions[0] = ShapingDirection::defaultC();
    config->policy = std::move(policy);
    return config;
}

std::vector<uint8> bytesOf(const PacketList& packets)
{
    return qvtest::concatenatedPayloads(packets);
}

class ShapingStackTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(harness.ready()); }
    void TearDown() override
    {
        comm::transport::setShapingFlag(false);
        comm::transport::setProcessProtocolVersion(comm::transport::kDefaultProtocolVersion);
    }
    static void switchShapingOn()
    {
        comm::transport::setShapingFlag(true);
        // The flag alone is not enough: at the default protocol version shaping stays off, so both
        // are set.
        comm::transport::setProcessProtocolVersion(16);
    }
    qvtest::ThreadHarness harness;
    std::shared_ptr<RecordingPolicy> policy = std::make_shared<RecordingPolicy>();
};

TEST_F(ShapingStackTest, InitChecksTheAllocatorRoleAndRule)
{
    struct Case
    {
        const char* name;
        int32 role;
        bool withPolicy;
        bool withRule;
        int32 expected;
    };
    // Only an endpoint with its rule and an allocator succeeds. An unknown or out-of-range role,
    // and a server role holding only directions[0], fail with eBadParameter; a missing allocator
    // fails with eNullPointer.
    const std::vector<Case> cases = {
        {"ep", ShapingConfig::kEndpointRole, true, true, QvError::eNoError},
        {"unknown role", ShapingConfig::kUnknownRole, true, true, QvError::eBadParameter},
        {"role out of range", 7, true, true, QvError::eBadParameter},
        {"server without its rule", ShapingConfig::kServerRole, true, true, QvError::eBadParameter},
        {"ep without its rule", ShapingConfig::kEndpointRole, true, false, QvError::eBadParameter},
        {"no allocator", ShapingConfig::kEndpointRole, false, true, QvError::eNullPointer},
    };
    for (const Case& c : cases) {
        auto recording = std::make_shared<RecordingPolicy>();
        auto config = shapingConfig(c.role, ShapingStack::kUpstreamMode,
                                    c.withPolicy ? std::shared_ptr<IShapingPolicy>(recording) : nullptr);
        if (!c.withRule) config->directions.clear();
        ShapingLayer layer(config, std::make_shared<ShapingStack::Stats>());
        EXPECT_EQ(layer.initResult, c.expected) << c.name;
        // The rule reaches the allocator only when init succeeds.
        EXPECT_EQ(recording->rules.size(), c.expected == QvError::eNoError ? 1u : 0u) << c.name;
    }

    // When the allocator's open fails, init returns that same code.
    policy->openResult = QvError::eIOError;
    ShapingLayer refused(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kUpstreamMode, policy),
                         std::make_shared<ShapingStack::Stats>());
    EXPECT_EQ(refused.initResult, QvError::eIOError) << "the allocator's failure is the answer";
}

TEST_F(ShapingStackTest, WithTheSwitchOffTheLayerPassesPacketsThrough)
{
    qvtest::LogCapture log;
    ShapingLayer layer(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kUpstreamMode, policy),
                       std::make_shared<ShapingStack::Stats>());
    ASSERT_EQ(layer.initResult, QvError::eNoError);
    EXPECT_EQ(log.count(1, u"init: role=ep mode=upstream source=rpc stats=0 shaping=no"), 1u);
    EXPECT_FALSE(layer.layer->shaped());
    // Constructing the layer counts one connect.
    EXPECT_EQ(layer.layer->stats()->connects, 1u);

    // With shaping off, data passes unchanged. Bytes pulled out count as written and bytes pushed
    // in count as read.
    layer.top->queue(qvtest::packetOf({'a', 'b'}));
    EXPECT_EQ(bytesOf(layer.pull()), (std::vector<uint8>{'a', 'b'}));
    layer.push({qvtest::packetOf({'x', 'y', 'z'})});
    EXPECT_EQ(bytesOf(layer.delivered()), (std::vector<uint8>{'x', 'y', 'z'}));
    EXPECT_EQ(layer.layer->stats()->bytesWritten, 2u);
    EXPECT_EQ(layer.layer->stats()->bytesRead, 3u);

    comm::transport::setShapingFlag(true);
    EXPECT_FALSE(comm::transport::shapingEnabled()) << "protocol version 15 keeps shaping off";
}

TEST_F(ShapingStackTest, UpstreamPacesTheUnchangedStreamToTheBudget)
{
    switchShapingOn();
    ShapingLayer layer(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kUpstreamMode, policy),
                       std::make_shared<ShapingStack::Stats>());
    ASSERT_EQ(layer.initResult, QvError::eNoError);
    ASSERT_TRUE(layer.layer->shaped());
    std::vector<uint8> stream(5000);
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8>(i * 7);
    layer.top->queue(qvtest::packetOf(stream));
    layer.layer->grantBudget(40);

    std::vector<uint8> sent = bytesOf(layer.pull()); // the first pull runs a tick
    // A grant of 40 is 1000 bytes per tick, so only 1000 of the 5000 bytes leave on this pull.
    EXPECT_EQ(sent.size(), 1000u);
    EXPECT_TRUE(layer.layer->ticking());
    for (int tick = 1; tick < 5; ++tick) {
        // Clearing the owner's events restarts the notification count for each tick.
        layer.owner->outbound.clear();
        // Ticks come every 200 ms: nothing at 199, one notification at 200. One pull then releases
        // that tick's 1000 bytes and a second pull gets nothing.
        harness.advanceMilliseconds(199);
        EXPECT_EQ(layer.notifications(), 0u) << "tick " << tick;
        harness.advanceMilliseconds(1);
        EXPECT_EQ(layer.notifications(), 1u) << "tick " << tick;
        const std::vector<uint8> released = bytesOf(layer.pull());
        EXPECT_EQ(released.size(), 1000u) << "tick " << tick;
        EXPECT_TRUE(bytesOf(layer.pull()).empty()) << "nothing more within tick " << tick;
        sent.insert(sent.end(), released.begin(), released.end());
    }
    // The five pulls rebuild the stream byte for byte. The allocator first heard of all 5000
    // queued bytes, and after one more empty tick the layer stops, its last status showing 1000
    // bytes used.
    EXPECT_EQ(sent, stream);
    EXPECT_EQ(layer.layer->stats()->bytesWritten, 5000u);
    EXPECT_EQ(policy->queued.front(), 5000u);
    harness.advanceMilliseconds(200);
    EXPECT_FALSE(layer.layer->ticking()) << "the tick stops once nothing is left";
    EXPECT_EQ(policy->statuses.back().bytesUsed, 1000);
}

TEST_F(ShapingStackTest, EachTickSendsTheBudgetOfTheLastGrant)
{
    switchShapingOn();
    struct Case
    {
        const char* name;
        std::vector<uint16> grants;
        std::size_t perTick;
    };
    const std::vector<Case> cases = {
        {"a grant of 40", {40}, 1000},
        {"a grant of 1, below the chunk floor", {1}, 25},
        {"a grant of 0 after one of 40: the slowest pace", {40, 0}, 32},
    };
    for (const Case& c : cases) {
        ShapingLayer layer(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kUpstreamMode, policy),
                           std::make_shared<ShapingStack::Stats>());
        ASSERT_EQ(layer.initResult, QvError::eNoError) << c.name;
        // One byte more than three ticks' worth, so each of the three checked ticks has a full
        // budget to send.
        layer.top->queue(qvtest::packetOf(std::vector<uint8>(c.perTick * 3 + 1)));
        for (const uint16 grant : c.grants) layer.layer->grantBudget(grant);
        EXPECT_EQ(bytesOf(layer.pull()).size(), c.perTick) << c.name << ": the first pull runs a tick";
        for (int tick = 1; tick < 3; ++tick) {
            layer.owner->outbound.clear();
            harness.advanceMilliseconds(ShapingStack::kTickMilliseconds);
            EXPECT_EQ(layer.notifications(), 1u) << c.name << ", tick " << tick;
            EXPECT_EQ(bytesOf(layer.pull()).size(), c.perTick) << c.name << ", tick " << tick;
            EXPECT_TRUE(bytesOf(layer.pull()).empty()) << c.name << ", tick " << tick;
        }
    }
}

TEST_F(ShapingStackTest, AClockStepBackHoldsThePacedStreamForOneTickAtMost)
{
    switchShapingOn();
    ShapingLayer layer(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kUpstreamMode, policy),
                       std::make_shared<ShapingStack::Stats>());
    ASSERT_EQ(layer.initResult, QvError::eNoError);
    layer.top->queue(qvtest::packetOf(std::vector<uint8>(3000)));
    layer.layer->grantBudget(40);
    EXPECT_EQ(bytesOf(layer.pull()).size(), 1000u);

    harness.advanceMilliseconds(-10000); // the wall clock steps back ten seconds
    // The step itself brings no notification, and the next tick still comes one kTickMilliseconds
    // later, so the stream is held for at most one tick.
    EXPECT_EQ(layer.notifications(), 0u);
    harness.advanceMilliseconds(ShapingStack::kTickMilliseconds);
    EXPECT_EQ(layer.notifications(), 1u);
    EXPECT_EQ(bytesOf(layer.pull()).size(), 1000u);
}

TEST_F(ShapingStackTest, TellsTheAllocatorOnlyWhenItsDemandChanges)
{
    switchShapingOn();
    ShapingLayer layer(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kUpstreamMode, policy),
                       std::make_shared<ShapingStack::Stats>());
    ASSERT_EQ(layer.initResult, QvError::eNoError);
    layer.top->queue(qvtest::packetOf(std::vector<uint8>(1500)));
    layer.layer->grantBudget(40);
    policy->demandDue = comm::time::nowMilliseconds() + 50;
    layer.pull(); // the tick queues 1500 bytes, the pull sends 1000
    // The allocator hears 1500 and then 500, and applies neither before demandDue.
    EXPECT_EQ(policy->demands, (std::vector<uint64>{1500, 500}));
    EXPECT_TRUE(policy->applied.empty());
    harness.advanceMilliseconds(50);
    // At the due time only the latest demand, 500, is applied.
    EXPECT_EQ(policy->applied, (std::vector<uint64>{500})) << "the latest change is applied when due";

    policy->demandDue = 0;
    layer.pull(); // no tokens left in this tick: the demand stays
    EXPECT_EQ(policy->demands.size(), 2u);

    qvtest::LogCapture log;
    // With the allocator now failing, sending the last 500 bytes changes the demand, and the
    // failure is logged both by setDemand and by pull.
    policy->demandResult = QvError::eIOError;
    harness.advanceMilliseconds(150); // the next tick leaves the demand as it is
    layer.pull();                     // the last 500 bytes leave
    EXPECT_EQ(log.countStartingWith(3, u"setDemand: failed to change our demand for the outbound stream"), 1u);
    EXPECT_EQ(log.count(3, u"pull: error adjusting demand"), 1u);
}

TEST_F(ShapingStackTest, ReportsTheGrowthOfItsCountersEachPeriod)
{
    switchShapingOn();
    auto config = shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kUpstreamMode, policy);
    // With reservedTail at 1000, each 1000 ms brings one report of the counters' growth since the
    // last report: 3 bytes read and the connect, then 1 byte and no new connect.
    config->reservedTail = 1000;
    ShapingLayer layer(config, std::make_shared<ShapingStack::Stats>());
    ASSERT_EQ(layer.initResult, QvError::eNoError);
    layer.push({qvtest::packetOf({'a', 'b', 'c'})});
    harness.advanceMilliseconds(1000);
    layer.push({qvtest::packetOf({'d'})});
    harness.advanceMilliseconds(1000);
    EXPECT_EQ(policy->reports, (std::vector<std::vector<uint64>>{{3, 0, 1}, {1, 0, 0}}));
}

TEST_F(ShapingStackTest, BidirectionalPeersCarryTheirValuesInChunks)
{
    switchShapingOn();
    auto peerPolicy = std::make_shared<RecordingPolicy>();
    ShapingLayer sender(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kBidirectionalMode, policy),
                        std::make_shared<ShapingStack::Stats>());
    ShapingLayer receiver(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kBidirectionalMode, peerPolicy),
                          std::make_shared<ShapingStack::Stats>());
    ASSERT_EQ(sender.initResult, QvError::eNoError);
    ASSERT_EQ(receiver.initResult, QvError::eNoError);

    sender.top->queue(qvtest::packetOf({'a', 'b', 'c'}));
    sender.layer->tick(); // the data waits in the shaper
    // Setting value 2 to 40 lets the pull send one chunk with that value and the data. The
    // receiver takes 40 as its grant, a budget of 40 times 25 bytes, and delivers the data.
    sender.layer->setPeerValue2(40);
    const PacketList chunk = sender.pull();
    EXPECT_EQ(bytesOf(chunk), (std::vector<uint8>{0x00, 0x08, 0x02, 0x00, 40, 'a', 'b', 'c'}));
    receiver.push(chunk);
    EXPECT_EQ(receiver.layer->shaper()->budget(), 1000);
    EXPECT_EQ(bytesOf(receiver.delivered()), (std::vector<uint8>{'a', 'b', 'c'}));

    // Value 1 reaches the receiver as peer demand, also reported to its allocator, and value 3
    // becomes its stored value, with no error raised.
    sender.layer->setPeerValue1(5);
    sender.layer->setPeerValue3(9);
    receiver.push(sender.pull());
    EXPECT_EQ(receiver.layer->peerDemand(), 5);
    EXPECT_EQ(peerPolicy->peerDemands, (std::vector<uint64>{5}));
    EXPECT_EQ(receiver.layer->storedValue(), 9);
    EXPECT_TRUE(receiver.errors().empty());
}

TEST_F(ShapingStackTest, AMalformedChunkFailsThePushAndReportsTheConnectionBroken)
{
    switchShapingOn();
    qvtest::LogCapture log;
    ShapingLayer layer(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kBidirectionalMode, policy),
                       std::make_shared<ShapingStack::Stats>());
    ASSERT_EQ(layer.initResult, QvError::eNoError);
    PacketList bad{qvtest::packetOf({0x00, 0x02, 0x00})};
    // A malformed chunk fails push with eBadFormat, logs, delivers nothing and reports 2010
    // upward.
    EXPECT_EQ(layer.layer->push(bad), QvError::eBadFormat);
    EXPECT_EQ(log.countStartingWith(3, u"_shapedPush: error unframing packets"), 1u);
    EXPECT_EQ(layer.errors(), std::vector<int32>{2010});
    EXPECT_TRUE(layer.delivered().empty());
}

TEST_F(ShapingStackTest, TheIndexNamesTheLayerInItsLogLines)
{
    switchShapingOn();
    ShapingLayer layer(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kBidirectionalMode, policy),
                       std::make_shared<ShapingStack::Stats>());
    ASSERT_EQ(layer.initResult, QvError::eNoError);
    // The allocator was opened with this very layer. After setIndex(12) the layer's log lines name
    // it ShapingStack[12].
    EXPECT_EQ(policy->opened.lock().get(), static_cast<IShapingAllocatee*>(layer.layer.get()));
    layer.layer->setIndex(12);
    qvtest::LogCapture log;
    PacketList bad{qvtest::packetOf({0x00, 0x00, 0x00})};
    layer.layer->push(bad);
    ASSERT_FALSE(log.records().empty());
    EXPECT_NE(log.records().front().component.find(u"ShapingStack[12]"), std::u16string::npos);
}

TEST_F(ShapingStackTest, TheLayersEndClosesItsAllocatorChannelOnce)
{
    {
        ShapingLayer layer(shapingConfig(ShapingConfig::kEndpointRole, ShapingStack::kUpstreamMode, policy),
                           std::make_shared<ShapingStack::Stats>());
        ASSERT_EQ(layer.initResult, QvError::eNoError);
        EXPECT_EQ(policy->closes, 0);
    }
    EXPECT_EQ(policy->closes, 1);
}

TEST_F(ShapingStackTest, ThePeerBlockBuildsTheLayerUnlessTheModeIsAbsent)
{
    switchShapingOn();
    struct Case
    {
        const char* name;
        int32 mode;
        bool withPolicy;
        int32 expected;
        bool shapedBottom;
    };
    const std::vector<Case> cases = {
        {"absent", ShapingStack::kAbsentMode, false, QvError::eNoError, false},
        {"passive", ShapingStack::kPassiveMode, true, QvError::eNoError, true},
        {"upstream", ShapingStack::kUpstreamMode, true, QvError::eNoError, true},
        {"bi-directional", ShapingStack::kBidirectionalMode, true, QvError::eNoError, true},
        {"upstream without an allocator", ShapingStack::kUpstreamMode, false, QvError::eNullPointer, false},
    };
    for (const Case& c : cases) {
        // Each case builds a peer block from default transport settings with the case's shaping
        // config. Absent mode builds no shaping layer. The other modes put the layer at the bottom
        // with framing targeted on it, and upstream without an allocator fails the build with
        // eNullPointer.
        const qvtest::RpcTransportGroups groups = qvtest::RpcTransportGroups::of(qvtest::TransportSettings::defaults());
        *groups.transportConfigs->shaping =
            *shapingConfig(ShapingConfig::kEndpointRole, c.mode, c.withPolicy ? policy : nullptr);
        auto block = std::make_shared<comm::transport::stack::PeerBlock>(*groups.transportConfigs,
                                                                         *groups.transportStats);
        EXPECT_EQ(block->build(), c.expected) << c.name;
        EXPECT_EQ(block->shaping() != nullptr, c.shapedBottom) << c.name;
        if (c.shapedBottom) {
            EXPECT_EQ(block->getBottom(), comm::stack::StackPtr(block->shaping())) << c.name;
            EXPECT_EQ(block->shaping()->getTarget() != nullptr, true) << c.name << ": framing sits on the layer";
        }
    }
}

} // namespace shaping_stack_test
