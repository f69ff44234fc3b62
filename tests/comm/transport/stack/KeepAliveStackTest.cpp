/*
 * Runs the keep-alive layer against a ThreadHarness whose advanceSeconds drives the layer's timer,
 * so the fixture requires the harness to be ready before each test. Sending is pull-driven: the
 * layer notifies its owner, and a pull then yields a one-byte 0xFF keep-alive when one is due,
 * while data packets pass through, optionally behind a 0x00 marker. On the receiving side, markers
 * are stripped, keep-alives are counted and swallowed, and silence past the timeout turns the next
 * pull into an error event. Further tests cover the timer's lifetime, wired and detach events, a
 * full transport chain, and the order in which the config dumps its keys.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/collect/CollectItems.h"
#include "comm/time/PlatformTime.h"
#include "comm/transport/stack/ChannelId.h"
#include "comm/transport/stack/KeepAliveStack.h"
#include "tests/comm/transport/stack/LayerTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/BytesHeader.h"
#include "tests/support/comm/ThreadHarness.h"
#include "tests/support/comm/TransportChain.h"

using namespace comm::transport::stack;
using comm::stack::PacketList;
using comm::stack::PacketPtr;

namespace keep_alive_stack_test {

using KeepAlive = layer_test_support::LayerUnderTest<KeepAliveStack>;

std::shared_ptr<KeepAliveConfig> keepAliveConfig(bool explicitHeader = false)
{
    auto config = std::make_shared<KeepAliveConfig>();
    // The config stores the flag as an integer, 1 or 0.
    config->explicitHeader = explicitHeader ? 1 : 0;
    return config;
}

// Wire bytes of every packet of the list.
std::vector<std::vector<uint8>> wire(const PacketList& packets)
{
    std::vector<std::vector<uint8>> bytes;
    for (const auto& packet : packets) bytes.push_back(qvtest::wireBytes(*packet));
    return bytes;
}

// As a framed stream would deliver it: the bytes as raw header bytes.
PacketPtr asReceived(const PacketPtr& sent)
{
    // The sent bytes become raw header bytes with an empty payload, which is the form in which the
    // layer reads a received keep-alive.
    return qvtest::receivedPacket(qvtest::wireBytes(*sent), {});
}

class KeepAliveStackTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(harness.ready()); }
    qvtest::ThreadHarness harness;
};

TEST_F(KeepAliveStackTest, TwoHealthyIdlePeersKeepEachOtherAlive)
{
    KeepAlive left(keepAliveConfig(), std::make_shared<KeepAliveStats>());
    KeepAlive right(keepAliveConfig(), std::make_shared<KeepAliveStats>());
    ASSERT_EQ(left.initResult, 2000);
    ASSERT_EQ(right.initResult, 2000);
    // Each side pulls when its owner is notified, and the bytes reach the other side.
    int64 lastSend[2] = {comm::time::nowSeconds(), comm::time::nowSeconds()};
    KeepAlive* sides[2] = {&left, &right};
    for (int second = 1; second <= 120; ++second) {
        harness.advanceSeconds(1);
        for (int side = 0; side < 2; ++side) {
            KeepAlive& self = *sides[side];
            KeepAlive& peer = *sides[1 - side];
            // A side pulls only in a second in which it was notified, and clearing the owner's
            // record afterwards makes each notification count once.
            const std::size_t notified = self.notifications();
            if (notified == 0) continue;
            self.owner->outbound.clear();
            const PacketList sent = self.pull();
            if (sent.empty()) continue;
            const int64 now = comm::time::nowSeconds();
            // Consecutive keep-alives from one side are expected 10 to 13 seconds apart.
            EXPECT_GE(now - lastSend[side], 10) << "side " << side << " at " << second;
            EXPECT_LE(now - lastSend[side], 13) << "side " << side << " at " << second;
            lastSend[side] = now;
            EXPECT_EQ(wire(sent), std::vector<std::vector<uint8>>{{0xFF}});
            // Delivering each keep-alive to the peer is what keeps the peer's timeout from
            // expiring.
            peer.push({asReceived(sent[0])});
        }
    }
    for (KeepAlive* side : sides) {
        EXPECT_TRUE(side->errors().empty());
        EXPECT_GE(side->layer->stats()->keepAlivesSent, 9u);
        const KeepAlive& peer = side == &left ? right : left;
        // Nothing is lost in transit, so each side receives exactly what the other sent.
        EXPECT_EQ(side->layer->stats()->keepAlivesReceived, peer.layer->stats()->keepAlivesSent);
        // 40 checks in 120 seconds means one activity check every 3 seconds.
        EXPECT_EQ(side->layer->stats()->activityChecks, 40u);
        EXPECT_TRUE(side->delivered().empty()) << "keep-alives are not passed up";
    }
}

TEST_F(KeepAliveStackTest, ASilentPeerFailsTheFirstPullAfterTheTimeout)
{
    qvtest::LogCapture log;
    KeepAlive side(keepAliveConfig(), std::make_shared<KeepAliveStats>());
    // With the default config and nothing received, 29 seconds is still within the timeout and the
    // 30th second is past it.
    harness.advanceSeconds(29);
    side.pull();
    EXPECT_TRUE(side.errors().empty());
    harness.advanceSeconds(1);
    // The failing pull returns no packets and reports 2010 to the owner once.
    EXPECT_TRUE(side.pull().empty());
    EXPECT_EQ(side.errors(), std::vector<int32>{2010});
    EXPECT_EQ(side.layer->stats()->activityFailures, 1u);
    EXPECT_EQ(log.count(3, u"pull: failed due to a keep-alive failure"), 1u);
}

TEST_F(KeepAliveStackTest, TheExplicitHeaderMarksDataPackets)
{
    struct Case
    {
        bool explicitHeader;
        std::vector<uint8> sent;
    };
    // With the explicit header, a 0x00 marker is prepended to data; without it, the packet's own
    // header byte 0x01 is sent unchanged.
    const Case cases[] = {{false, {0x01, 'd'}}, {true, {0x00, 0x01, 'd'}}};
    for (const Case& c : cases) {
        KeepAlive side(keepAliveConfig(c.explicitHeader), std::make_shared<KeepAliveStats>());
        PacketPtr data = qvtest::packetOf({'d'});
        data->pushHeader(qvtest::BytesHeader({0x01}));
        side.top->queue(data);
        const PacketList sent = side.pull();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(qvtest::wireBytes(*sent[0]), c.sent) << c.explicitHeader;

        // Feeding the sent bytes back in checks that the receiving side removes exactly what the
        // sending side added.
        side.push({qvtest::receivedPacket(c.sent, {})});
        ASSERT_EQ(side.delivered().size(), 1u);
        EXPECT_EQ(qvtest::wireBytes(*side.delivered()[0]), (std::vector<uint8>{0x01, 'd'})) << "the marker is taken";
    }
}

TEST_F(KeepAliveStackTest, ReceivedMarkers)
{
    struct Case
    {
        const char* name;
        bool explicitHeader;
        std::vector<uint8> headers;
        std::vector<uint8> payload;
        std::size_t delivered;
        uint64 keepAlives;
        uint64 drops;
        std::vector<uint8> passedUp;
    };
    // Without the explicit header, only a leading 0xFF means keep-alive: alone it is counted and
    // swallowed, and with more header bytes or a payload it is stripped and the rest is passed up.
    // A packet with no header bytes, or an explicit marker of 0x01, is dropped with a log line.
    const Case cases[] = {
        {"keep-alive", false, {0xFF}, {}, 0, 1, 0, {}},
        {"keep-alive, explicit", true, {0xFF}, {}, 0, 1, 0, {}},
        {"bad marker, explicit", true, {0x01}, {'d'}, 0, 0, 1, {}},
        {"no header bytes", false, {}, {'d'}, 0, 0, 1, {}},
        {"a leading 0xFF is eaten", false, {0xFF, 0x02}, {'d'}, 1, 0, 0, {0x02, 'd'}},
        {"0xFF with a payload", false, {0xFF}, {'d'}, 1, 0, 0, {'d'}},
    };
    for (const Case& c : cases) {
        qvtest::LogCapture log;
        KeepAlive side(keepAliveConfig(c.explicitHeader), std::make_shared<KeepAliveStats>());
        side.push({qvtest::receivedPacket(c.headers, c.payload)});
        EXPECT_EQ(side.delivered().size(), c.delivered) << c.name;
        EXPECT_EQ(side.layer->stats()->keepAlivesReceived, c.keepAlives) << c.name;
        EXPECT_EQ(side.layer->stats()->drops, c.drops) << c.name;
        if (c.drops > 0) {
            EXPECT_EQ(log.countStartingWith(3, u"_pushUp: failed to deserialize keep-alive header"), 1u) << c.name;
        }
        if (c.delivered > 0) {
            EXPECT_EQ(qvtest::wireBytes(*side.delivered()[0]), c.passedUp) << c.name;
        }
    }
}

TEST_F(KeepAliveStackTest, ADetachStopsTheTimerForGood)
{
    KeepAlive side(keepAliveConfig(), std::make_shared<KeepAliveStats>());
    harness.advanceSeconds(3);
    harness.advanceSeconds(3);
    // Two 3-second steps give two activity checks.
    EXPECT_EQ(side.layer->stats()->activityChecks, 2u);
    side.layer->handleInbound(comm::stack::DetachEvent(2000));
    // A wired event after the detach does not restart the timer, so the count stays at 2.
    side.layer->handleInbound(comm::stack::WiredEvent());
    harness.advanceSeconds(3);
    harness.advanceSeconds(3);
    EXPECT_EQ(side.layer->stats()->activityChecks, 2u);
}

TEST_F(KeepAliveStackTest, TheTimerDoesNotKeepTheLayerAlive)
{
    auto stats = std::make_shared<KeepAliveStats>();
    {
        // The stats object outlives the layer, so any check made after the layer is destroyed
        // would still show up in it.
        KeepAlive side(keepAliveConfig(), stats);
        harness.advanceSeconds(3);
    }
    harness.advanceSeconds(3);
    harness.advanceSeconds(3);
    // Only the check made while the layer existed is counted.
    EXPECT_EQ(stats->activityChecks, 1u);
}

TEST_F(KeepAliveStackTest, WiringRestartsBothClocks)
{
    KeepAlive side(keepAliveConfig(), std::make_shared<KeepAliveStats>());
    harness.advanceSeconds(25);
    // The wired event restarts both clocks at 25 seconds, so a pull 50 seconds after construction
    // is still within the timeout.
    side.layer->handleInbound(comm::stack::WiredEvent());
    harness.advanceSeconds(25);
    side.pull();
    EXPECT_TRUE(side.errors().empty());
    // lastReceived was set to the time of the wired event, 25 seconds before now.
    EXPECT_EQ(side.layer->lastReceived() + 25, comm::time::nowSeconds());
}

// A far end that falls silent while our side has 64 KB to send, over the
// transport chain in an endpoint's settings: once when the socket still takes
// bytes (the io stack pulls whenever told to) and once when it takes no more
// (the io stack does not pull while its output buffer holds data). Either way
// the silence ends the connection once, within a check period of the time-out.
TEST_F(KeepAliveStackTest, SilenceEndsTheConnectionOnceAlsoWhenNothingIsPulled)
{
    struct Case
    {
        const char* name;
        bool socketTakesBytes;
    };
    const Case cases[] = {{"the far end reads", true}, {"the far end neither reads nor sends", false}};
    // The timeout and check period come from the endpoint's settings, so the bounds below follow
    // whatever those settings hold.
    const qvtest::TransportSettings settings = qvtest::TransportSettings::of(harness.config()->transport);
    const int64 timeout = settings.keepAlive->timeout;
    const int64 checkPeriod = settings.keepAlive->checkPeriod;
    const int64 channel = channelLinkId(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::LogCapture log;
        std::unique_ptr<qvtest::TransportChain> chain;
        ASSERT_EQ(qvtest::TransportChain::build(settings, {channel}, chain), 2000);
        // One channel is built with 64 KB queued on it, and the first send must put bytes out.
        chain->queue(channel, std::vector<uint8>(64 * 1024, 'q'));
        EXPECT_FALSE(chain->send().empty()) << "the socket takes the first bytes";
        int64 caughtAfter = -1;
        for (int64 second = 1; second <= 120; ++second) {
            harness.advanceSeconds(1);
            // Only in the first case is the chain pulled when it asks. In the second, nothing
            // pulls after the first send, so the failure must come from the timer alone.
            if (c.socketTakesBytes && chain->wantsPull()) chain->send();
            // Records the first second in which an error appeared, which bounds the detection
            // delay.
            if (caughtAfter < 0 && !chain->errors().empty()) caughtAfter = second;
        }
        EXPECT_EQ(chain->errors(), std::vector<int32>{2010});
        EXPECT_GE(caughtAfter, timeout);
        EXPECT_LE(caughtAfter, timeout + checkPeriod);
        EXPECT_EQ(chain->keepAlive->stats()->activityFailures, 1u);
        EXPECT_EQ(log.count(3, u"pull: failed due to a keep-alive failure"), 1u);
        chain.reset();
        // Lets the destroyed chain's cancelled timer leave the schedule before the next case runs.
        harness.advanceSeconds(checkPeriod);
    }
}

TEST(KeepAliveConfigTest, DumpsItsKeysInOrder)
{
    comm::collect::CollectItems items;
    // Collects a default-constructed config, whose keys must appear in exactly this order.
    KeepAliveConfig().collect(items, {});
    std::vector<std::u16string> keys;
    for (const auto& item : items) keys.emplace_back(item.first.getText());
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"enabled", u"explicitHeader", u"sendPeriod", u"checkPeriod",
                                                  u"timeout"}));
}

TEST(KeepAliveStackInitTest, NeedsItsSettings)
{
    EXPECT_EQ(KeepAlive(nullptr, std::make_shared<KeepAliveStats>()).initResult, 2021);
    EXPECT_EQ(KeepAlive(keepAliveConfig(), nullptr).initResult, 2021);
    // This test does not use the fixture, so no ThreadHarness exists, and init fails with 2007
    // once both settings checks have passed.
    EXPECT_EQ(KeepAlive(keepAliveConfig(), std::make_shared<KeepAliveStats>()).initResult, 2007)
        << "no scheduling service on this thread";
}

} // namespace keep_alive_stack_test
