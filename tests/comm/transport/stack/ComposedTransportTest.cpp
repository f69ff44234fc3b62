/*
 * Builds two full transport chains with the same settings and sends a thousand random payloads
 * each way over three channels. Each side's output is carried to the other in randomly cut pieces
 * until every payload has arrived. Delivery is then checked per channel, in order and byte for
 * byte, with no errors and no framing drops on either side. A second check writes a known frame by
 * hand, compares it with what a chain sends, and feeds it back one byte at a time. The seeds are
 * fixed, so every run cuts and sizes the traffic the same way.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "comm/transport/stack/ChannelId.h"
#include "tests/support/comm/ThreadHarness.h"
#include "tests/support/comm/TransportChain.h"

using namespace comm::transport::stack;
using qvtest::TransportChain;
using qvtest::TransportSettings;

namespace composed_transport_test {

const std::vector<int64> kChannels = {channelLinkId(0, 1), channelLinkId(1, -1), channelLinkId(2, -1)};

// Moves one side's output to the other side, cut at random points.
void carry(TransportChain& from, TransportChain& to, std::mt19937& random)
{
    // Takes everything the sender has ready at this moment; the receiver gets it in pieces of 1 to
    // 3000 bytes, so frames are split across receive calls at arbitrary points.
    const std::vector<uint8> bytes = from.send();
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - offset, 1 + random() % 3000);
        to.receive(std::vector<uint8>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + piece)));
        offset += piece;
    }
}

struct Traffic
{
    std::map<int64, std::vector<std::vector<uint8>>> sent;
    std::size_t payloads = 0;
};

// Queues `count` random payloads of minSize to 20000 bytes on random channels.
Traffic queueTraffic(TransportChain& chain, std::size_t count, std::size_t minSize, std::mt19937& random)
{
    Traffic traffic;
    for (std::size_t index = 0; index < count; ++index) {
        const int64 channel = kChannels[random() % kChannels.size()];
        // Sizes run from minSize to 20000 inclusive: random() % (20001 - minSize) is at most 20000
        // - minSize.
        std::vector<uint8> payload(minSize + random() % (20001 - minSize));
        for (uint8& byte : payload) byte = static_cast<uint8>(random());
        chain.queue(channel, payload);
        // Recorded per channel in queue order, which is the order expectDelivered demands on that
        // channel.
        traffic.sent[channel].push_back(std::move(payload));
    }
    traffic.payloads = count;
    return traffic;
}

std::size_t deliveredCount(const TransportChain& chain)
{
    std::size_t count = 0;
    for (const int64 channel : kChannels) count += chain.delivered(channel).size();
    return count;
}

void expectDelivered(const TransportChain& chain, const Traffic& traffic, const char* direction)
{
    for (const int64 channel : kChannels) {
        const auto delivered = chain.delivered(channel);
        const auto found = traffic.sent.find(channel);
        // A channel that was never chosen must deliver nothing.
        const std::vector<std::vector<uint8>> expected =
            found != traffic.sent.end() ? found->second : std::vector<std::vector<uint8>>{};
        ASSERT_EQ(delivered.size(), expected.size()) << direction << " channel " << channel;
        for (std::size_t index = 0; index < expected.size(); ++index) {
            ASSERT_EQ(delivered[index], expected[index]) << direction << " channel " << channel << " #" << index;
        }
    }
    EXPECT_TRUE(chain.errors().empty()) << direction;
}

void runBothWays(const TransportSettings& settings, std::size_t minSize, uint32 seed)
{
    std::unique_ptr<TransportChain> left;
    std::unique_ptr<TransportChain> right;
    ASSERT_EQ(TransportChain::build(settings, kChannels, left), 2000);
    ASSERT_EQ(TransportChain::build(settings, kChannels, right), 2000);
    // The two sides pull different numbers per call (3 against 2), so their sending rates differ
    // and data and acknowledgements interleave unevenly.
    for (auto& [id, top] : left->tops) top->pullLimit = 3;
    for (auto& [id, top] : right->tops) top->pullLimit = 2;

    std::mt19937 random(seed);
    const Traffic leftToRight = queueTraffic(*left, 1000, minSize, random);
    const Traffic rightToLeft = queueTraffic(*right, 1000, minSize, random);
    // Each round moves both directions, and the loop ends as soon as both sides hold all their
    // payloads; the 200000 cap only bounds a stalled run, which then fails in expectDelivered.
    for (int round = 0; round < 200000; ++round) {
        carry(*left, *right, random);
        carry(*right, *left, random);
        if (deliveredCount(*right) == leftToRight.payloads && deliveredCount(*left) == rightToLeft.payloads) break;
    }
    expectDelivered(*right, leftToRight, "left to right");
    expectDelivered(*left, rightToLeft, "right to left");
    // Drops are summed over both framing layers, so one dropped frame on either side fails the
    // test.
    EXPECT_EQ(left->framing->stats()->drops + right->framing->stats()->drops, 0u);
}

// A data frame of channel (0, 1) carrying "hello", every header written by hand:
// protocol id 1, flow control (data field, acknowledgements 0), the channel's
// two halves, fragmentation flags 0.
std::vector<uint8> helloFrame(bool wide)
{
    const std::vector<uint8> headers = {0x01, 0x00, static_cast<uint8>(wide ? 5 : 1), 0x00, 0x00,
                                        0, 0, 0, 0, 0, 0, 0, 1, 0x00};
    std::vector<uint8> frame = wide ? std::vector<uint8>{0x00, 0x00, 0x00, 0x18, 0x0E}
                                    : std::vector<uint8>{0x00, 0x16, 0x0E};
    frame.insert(frame.end(), headers.begin(), headers.end());
    frame.insert(frame.end(), {'h', 'e', 'l', 'l', 'o'});
    return frame;
}

class ComposedTransportTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(harness.ready()); }
    qvtest::ThreadHarness harness;
};

TEST_F(ComposedTransportTest, DeliversEveryPayloadInOrderWithTheLayerDefaults)
{
    runBothWays(TransportSettings::defaults(), 0, 52);
}

TEST_F(ComposedTransportTest, DeliversEveryPayloadInOrderWithTheEndpointSettings)
{
    const TransportSettings settings = TransportSettings::of(harness.config()->transport);
    // These checks pin the endpoint configuration, so a change to it fails here instead of quietly
    // testing other settings.
    ASSERT_EQ(settings.framing->frameType, kWideFrame);
    ASSERT_EQ(settings.flowControl->deprecated, 1);
    ASSERT_EQ(settings.fragmentation->maxFragment, 4096u);
    ASSERT_EQ(settings.fragmentation->maxPacket, 266240u);
    // In "deprecated" flow control an empty data packet reads as a bare
    // acknowledgement; the channel adaptor never sends one.
    runBothWays(settings, 1, 4096);
}

TEST_F(ComposedTransportTest, WritesAndReadsTheWireByHand)
{
    struct Case
    {
        const char* name;
        TransportSettings settings;
        bool wide;
    };
    const Case cases[] = {
        {"defaults", TransportSettings::defaults(), false},
        {"endpoint", TransportSettings::of(harness.config()->transport), true},
    };
    // Each case builds a fresh chain, so both the sending check and the receiving check start from
    // an empty state.
    for (const Case& c : cases) {
        std::unique_ptr<TransportChain> chain;
        ASSERT_EQ(TransportChain::build(c.settings, kChannels, chain), 2000);
        chain->queue(kChannels[0], {'h', 'e', 'l', 'l', 'o'});
        EXPECT_EQ(chain->send(), helloFrame(c.wide)) << c.name;

        const std::vector<uint8> frame = helloFrame(c.wide);
        // One byte per receive call makes the framing layer assemble the frame across 22 calls for
        // the narrow frame (3 + 14 + 5 bytes) and 24 for the wide one (5 + 14 + 5).
        for (const uint8 byte : frame) chain->receive({byte});
        EXPECT_EQ(chain->delivered(kChannels[0]), (std::vector<std::vector<uint8>>{{'h', 'e', 'l', 'l', 'o'}}))
            << c.name;
        // Having received data with nothing queued to carry the acknowledgement, the chain sends a
        // lone frame of prelude plus five bytes and no payload.
        EXPECT_EQ(chain->send().size(), c.wide ? 5u + 5 : 3u + 5) << c.name << ": a bare acknowledgement";
    }
}

} // namespace composed_transport_test
