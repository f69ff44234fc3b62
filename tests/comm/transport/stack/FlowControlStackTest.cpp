/*
 * Drives a flow-control layer on its own: payloads are queued through its top, packets are pulled
 * down and received packets pushed up. Every packet carries two big-endian 16-bit fields, a data
 * field and an acknowledgement count. The tests check that a window of tokens limits what leaves,
 * that the peer's acknowledgements refill it without exceeding it, and that acknowledgements owed
 * to the peer ride on outgoing data or leave bare one pull later. They also cover the deprecated
 * mode, count overflow and short headers, the notifications sent to the owner, and init's checks
 * of its settings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/transport/stack/FlowControlStack.h"
#include "tests/comm/transport/stack/LayerTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace comm::transport::stack;
using comm::stack::PacketList;
using comm::stack::PacketPtr;

namespace flow_control_stack_test {

using FlowControl = layer_test_support::LayerUnderTest<FlowControlStack>;

// Tokens is the window size; 4 is small enough that a few queued packets spend all of it.
std::shared_ptr<FlowControlConfig> flowConfig(uint16 tokens = 4, bool deprecated = false)
{
    auto config = std::make_shared<FlowControlConfig>();
    config->tokens = tokens;
    config->deprecated = deprecated ? 1 : 0;
    return config;
}

// A received packet with the flow-control fields as raw header bytes.
PacketPtr received(uint16 dataField, uint16 acknowledgements, std::vector<uint8> payload = {})
{
    // Header bytes as the wire carries them: data field high byte first, then the acknowledgement
    // count the same way, so received(1, 2) yields 00 01 00 02.
    return qvtest::receivedPacket({static_cast<uint8>(dataField >> 8), static_cast<uint8>(dataField),
                                   static_cast<uint8>(acknowledgements >> 8), static_cast<uint8>(acknowledgements)},
                                  payload);
}

TEST(FlowControlStackTest, CreditsMeterWhatLeaves)
{
    FlowControl flow(flowConfig(4), std::make_shared<FlowControlStats>());
    ASSERT_EQ(flow.initResult, 2000);
    for (int index = 0; index < 10; ++index) flow.top->queue({static_cast<uint8>(index)});
    // Ten are queued but four tokens let only four leave, taking credits to zero.
    EXPECT_EQ(flow.pull().size(), 4u);
    EXPECT_EQ(flow.layer->credits(), 0);
    EXPECT_TRUE(flow.pull().empty()) << "no credits left";
    // Data field 0 with two acknowledgements returns two credits, so the next pull releases
    // payloads 4 and 5, the first two still queued.
    flow.push({received(0, 2)});
    const PacketList released = flow.pull();
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(qvtest::payloadBytes(*released[0]), std::vector<uint8>{4}) << "in order";
    EXPECT_TRUE(flow.delivered().empty()) << "a bare acknowledgement is consumed";
}

TEST(FlowControlStackTest, AcknowledgementsNeverPassTheWindow)
{
    qvtest::LogCapture log;
    FlowControl flow(flowConfig(4), std::make_shared<FlowControlStats>());
    flow.top->queue({1});
    flow.pull();
    ASSERT_EQ(flow.layer->credits(), 3);
    // With one packet outstanding the peer may acknowledge at most one; it acknowledges 5, so
    // credits stop at the window of 4 and the excess of 4 is logged.
    flow.push({received(0, 5)});
    EXPECT_EQ(flow.layer->credits(), 4);
    EXPECT_EQ(log.count(2, u"_pushUp: peer acked 4 too many packets"), 1u);
}

TEST(FlowControlStackTest, PendingAcknowledgementsRideOnDataOrLeaveBare)
{
    struct Case
    {
        bool deprecated;
        std::vector<uint8> first;
        std::vector<uint8> second;
    };
    const Case cases[] = {
        {false, {0x00, 0x01, 0x00, 0x02, 'a', 'b', 'c'}, {0x00, 0x01, 0x00, 0x00, 'd'}},
        {true, {0x00, 0x03, 0x00, 0x02, 'a', 'b', 'c'}, {0x00, 0x01, 0x00, 0x00, 'd'}},
    };
    for (const Case& c : cases) {
        FlowControl flow(flowConfig(4, c.deprecated), std::make_shared<FlowControlStats>());
        flow.push({received(1, 0, {'x'}), received(1, 0, {'y'})});
        EXPECT_EQ(flow.delivered().size(), 2u);
        EXPECT_EQ(flow.layer->pendingAcknowledgements(), 2);
        flow.top->queue({'a', 'b', 'c'});
        flow.top->queue({'d'});
        const PacketList sent = flow.pull();
        ASSERT_EQ(sent.size(), 2u) << "no bare acknowledgement: the data carried them";
        EXPECT_EQ(qvtest::wireBytes(*sent[0]), c.first) << c.deprecated;
        EXPECT_EQ(qvtest::wireBytes(*sent[1]), c.second) << c.deprecated;
    }
}

TEST(FlowControlStackTest, AReceivedPacketIsAcknowledgedOnceWhenNothingElseLeaves)
{
    FlowControl flow(flowConfig(), std::make_shared<FlowControlStats>());
    flow.push({received(1, 0, {'x'})});
    ASSERT_EQ(flow.notifications(), 1u);
    // The first pull after a receive sends nothing and only marks the acknowledgement due, leaving
    // time for data to appear; the layer notifies its owner again so a second pull follows.
    EXPECT_TRUE(flow.pull().empty()) << "the acknowledgement waits one pull for data to ride on";
    EXPECT_TRUE(flow.layer->acknowledgementDue());
    EXPECT_EQ(flow.notifications(), 2u) << "the owner is asked for that pull";
    const PacketList sent = flow.pull();
    ASSERT_EQ(sent.size(), 1u);
    // Bare acknowledgement: data field 0, count 1, no payload.
    EXPECT_EQ(qvtest::wireBytes(*sent[0]), (std::vector<uint8>{0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(flow.layer->pendingAcknowledgements(), 0);
    EXPECT_TRUE(flow.pull().empty());
    EXPECT_EQ(flow.notifications(), 2u);
}

// Data that leaves on the pull after the one that found nothing carries the
// count: no bare acknowledgement goes out, and the window still meters it.
TEST(FlowControlStackTest, APendingAcknowledgementRidesOnTheDataThatLeavesNext)
{
    struct Case
    {
        const char* what;
        int queued;
        std::size_t released;
    };
    // With 10 queued and a window of 4 only four leave; the count of 2 rides on the first of them,
    // the rest carry 0.
    const Case cases[] = {{"one packet", 1, 1}, {"more than the window", 10, 4}};
    for (const Case& c : cases) {
        FlowControl flow(flowConfig(4), std::make_shared<FlowControlStats>());
        flow.push({received(1, 0, {'x'}), received(1, 0, {'y'})});
        EXPECT_TRUE(flow.pull().empty()) << c.what;
        for (int index = 0; index < c.queued; ++index) flow.top->queue({static_cast<uint8>('a' + index)});
        const PacketList sent = flow.pull();
        ASSERT_EQ(sent.size(), c.released) << c.what << ": data only, no bare acknowledgement";
        EXPECT_EQ(qvtest::wireBytes(*sent[0]), (std::vector<uint8>{0x00, 0x01, 0x00, 0x02, 'a'})) << c.what;
        for (std::size_t index = 1; index < sent.size(); ++index) {
            EXPECT_EQ(qvtest::wireBytes(*sent[index]),
                      (std::vector<uint8>{0x00, 0x01, 0x00, 0x00, static_cast<uint8>('a' + index)}))
                << c.what;
        }
        EXPECT_FALSE(flow.layer->acknowledgementDue()) << c.what;
        EXPECT_TRUE(flow.pull().empty()) << c.what << ": nothing pending, and the window is spent or nothing is left";
        // Data that carries acknowledgements still costs a token each: 4 - 1 = 3 after one packet,
        // 4 - 4 = 0 after four.
        EXPECT_EQ(flow.layer->credits(), 4 - c.released) << c.what;
    }
}

// With the window spent, queued data cannot carry the count: it leaves bare
// on the next pull, and the data waits for credits.
TEST(FlowControlStackTest, AcknowledgementsLeaveBareWhileTheWindowHoldsTheData)
{
    FlowControl flow(flowConfig(4), std::make_shared<FlowControlStats>());
    for (int index = 0; index < 6; ++index) flow.top->queue({static_cast<uint8>(index)});
    ASSERT_EQ(flow.pull().size(), 4u);
    flow.push({received(1, 0, {'x'})});
    EXPECT_TRUE(flow.pull().empty());
    // The second pull finds data queued but no credits, so the count leaves bare and costs no
    // token: credits stay at 0.
    const PacketList sent = flow.pull();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(qvtest::wireBytes(*sent[0]), (std::vector<uint8>{0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(flow.layer->credits(), 0);
    flow.push({received(0, 1)});
    const PacketList released = flow.pull();
    ASSERT_EQ(released.size(), 1u);
    // The peer's single acknowledgement frees one token for payload 4, the fifth of the six
    // queued.
    EXPECT_EQ(qvtest::wireBytes(*released[0]), (std::vector<uint8>{0x00, 0x01, 0x00, 0x00, 4}));
}

TEST(FlowControlStackTest, DeprecatedModeReadsAnEmptyDataPacketAsABareAcknowledgement)
{
    FlowControl sender(flowConfig(4, true), std::make_shared<FlowControlStats>());
    sender.top->queue(std::vector<uint8>{});
    const PacketList sent = sender.pull();
    ASSERT_EQ(sent.size(), 1u);
    // In deprecated mode the data field is the payload length, so an empty payload goes out as
    // all-zero fields, the same bytes as a bare acknowledgement, and the receiver below consumes
    // it instead of delivering it.
    EXPECT_EQ(qvtest::wireBytes(*sent[0]), (std::vector<uint8>{0, 0, 0, 0}));
    FlowControl receiver(flowConfig(4, true), std::make_shared<FlowControlStats>());
    receiver.push({received(0, 0)});
    EXPECT_TRUE(receiver.delivered().empty());
}

TEST(FlowControlStackTest, ThePeerCannotOverflowTheAcknowledgementCount)
{
    qvtest::LogCapture log;
    FlowControl flow(flowConfig(), std::make_shared<FlowControlStats>());
    PacketList flood;
    // 0xFFFF received packets fill the 16-bit count to its maximum; none is acknowledged because
    // nothing is pulled.
    for (int index = 0; index < 0xFFFF; ++index) flood.push_back(received(1, 0));
    flow.push(flood);
    ASSERT_EQ(flow.layer->pendingAcknowledgements(), 0xFFFF);
    // One more would overflow the count, so that packet is dropped, not delivered, and logged.
    flow.push({received(1, 0, {'o'})});
    EXPECT_EQ(flow.delivered().size(), 0xFFFFu);
    EXPECT_EQ(flow.layer->stats()->drops, 1u);
    EXPECT_EQ(log.count(3, u"_pushUp: the peer overflowed our ack count"), 1u);
    // The bare acknowledgement is no drop; the packet with only two header bytes is, taking drops
    // to 2.
    flow.push({received(0, 0), qvtest::receivedPacket({0x00, 0x01}, {})});
    EXPECT_EQ(flow.layer->stats()->drops, 2u) << "a short header is a drop";
}

TEST(FlowControlStackTest, AtMostOneNotificationIsOutstanding)
{
    FlowControl flow(flowConfig(), std::make_shared<FlowControlStats>());
    flow.push({received(1, 0, {'x'})});
    flow.push({received(1, 0, {'y'})});
    EXPECT_EQ(flow.notifications(), 1u);
    flow.pull();
    flow.push({received(1, 0, {'z'})});
    EXPECT_EQ(flow.notifications(), 2u) << "the pull cleared the flag";
    // A notification handed in from outside sets the same outstanding flag as one the layer sends
    // itself; the pull between the two hand-ins clears it once.
    flow.layer->handleInbound(comm::stack::NotifyEvent(flow.layer->getStackId()));
    flow.pull();
    flow.layer->handleInbound(comm::stack::NotifyEvent(flow.layer->getStackId()));
    flow.push({received(1, 0, {'w'})});
    EXPECT_EQ(flow.notifications(), 2u) << "a notification handed in counts as outstanding";
}

TEST(FlowControlStackTest, InitChecksItsSettings)
{
    // A window of zero tokens and a missing config or stats object each fail init, with one code
    // for the bad value and another for the missing objects.
    EXPECT_EQ(FlowControl(flowConfig(0), std::make_shared<FlowControlStats>()).initResult, 2022);
    EXPECT_EQ(FlowControl(nullptr, std::make_shared<FlowControlStats>()).initResult, 2021);
    EXPECT_EQ(FlowControl(flowConfig(), nullptr).initResult, 2021);
}

} // namespace flow_control_stack_test
