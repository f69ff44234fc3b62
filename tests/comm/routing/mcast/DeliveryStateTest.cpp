// The receiving state of a multicast stream: which epochs, deltas and packets it
// takes, and what it hands its owner in each delivery mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/routing/mcast/DeliveryState.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/comm/routing/mcast/McastTestMessages.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/ThreadHarness.h"

namespace delivery_state_test {

using namespace comm::routing::mcast;

// The stream every Receiver is bound to; packets on any other stream are refused.
constexpr uint32 kStream = 5;

EpochPtr epoch(uint32 id, IdSet a, IdSet b = {})
{
    return mcast_test::epochOn(kStream, id, std::move(a), std::move(b));
}

McastMessagePtr packet(uint32 sequence, uint32 stream = kStream)
{
    return mcast_test::packetOn(stream, sequence);
}

// A delta is only taken when reference equals the id of the receiver's current epoch.
std::shared_ptr<EpochDelta> delta(uint32 id, uint32 reference)
{
    auto made = std::make_shared<EpochDelta>();
    made->id = id;
    made->streamId = kStream;
    made->reference = reference;
    return made;
}

// ownerEpoch returns latest, which tests set to steer what a pull delivers, and reverse asks for
// packets in descending order. inspected records the type of each message shown to the owner.
class Owner final : public IDeliveryOwner
{
public:
    void inspect(const McastMessage& message) override { inspected.push_back(message.type()); }
    EpochPtr ownerEpoch() const override { return latest; }
    bool reverseOrder() const override { return reverse; }

    std::vector<uint8> inspected;
    EpochPtr latest;
    bool reverse = false;
};

struct Receiver
{
    // owner is declared before state, so it is already built when passed in; the state is
    // activated because an inactive one refuses push and pull.
    explicit Receiver(DeliveryMode mode = DeliveryMode::kEpochs) : state(kStream, mode, owner) { state.setActive(true); }

    std::vector<McastMessagePtr> pull(bool allPackets = true)
    {
        std::vector<McastMessagePtr> out;
        EXPECT_EQ(state.pull(out, allPackets), QvError::eNoError);
        return out;
    }

    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    DeliveryState state;
};

std::vector<uint32> idsOf(const std::vector<McastMessagePtr>& messages)
{
    std::vector<uint32> ids;
    for (const auto& message : messages) ids.push_back(message->id);
    return ids;
}

// Epochs 3 and 6 are taken, and the skipped count is 2, for ids 4 and 5 between them; the first
// epoch adds no skips. The repeated 6 and the older 4 are ignored but are still shown to the
// owner, giving four inspections.
TEST(DeliveryStateTest, NewerEpochsCountTheSkippedOnesAndOlderOnesAreIgnored)
{
    Receiver receiver;
    EXPECT_EQ(receiver.state.push(epoch(3, {})), QvError::eNoError);
    EXPECT_EQ(receiver.state.push(epoch(6, {})), QvError::eNoError);
    EXPECT_EQ(receiver.state.push(epoch(6, {})), QvError::eNoError);
    EXPECT_EQ(receiver.state.push(epoch(4, {})), QvError::eNoError);
    EXPECT_EQ(receiver.state.current()->id, 6u);
    EXPECT_EQ(receiver.state.stats().pushedEpochs, 2u);
    EXPECT_EQ(receiver.state.stats().pushedSkipped, 2u);
    EXPECT_EQ(receiver.owner->inspected, (std::vector<uint8>{1, 1, 1, 1}));
}

TEST(DeliveryStateTest, ADeltaMustReferToTheCurrentEpoch)
{
    qvtest::LogCapture log;
    Receiver receiver;
    // With no current epoch, the expected reference is logged as -1.
    EXPECT_EQ(receiver.state.push(delta(8, 7)), QvError::eBadProtocol);
    EXPECT_EQ(log.count(3, u"mcast::DeliveryState::_pushDelta: received delta with reference 7 when expecting -1"), 1u);

    ASSERT_EQ(receiver.state.push(epoch(8, {1, 2, 3})), QvError::eNoError);
    EXPECT_EQ(receiver.state.push(delta(9, 7)), QvError::eBadProtocol);
    EXPECT_EQ(log.count(3, u"mcast::DeliveryState::_pushDelta: received delta with reference 7 when expecting 8"), 1u);
    EXPECT_EQ(receiver.state.stats().pushedDeltas, 0u);

    auto fitting = delta(9, 8);
    // Adds 5 and removes 1, so {1, 2, 3} becomes {2, 3, 5}; the applied delta also raises
    // pushedEpochs to 2.
    fitting->changeA = {{5}, {1}};
    ASSERT_EQ(receiver.state.push(fitting), QvError::eNoError);
    EXPECT_EQ(receiver.state.current()->a, (IdSet{2, 3, 5}));
    EXPECT_EQ(receiver.state.stats().pushedDeltas, 1u);
    EXPECT_EQ(receiver.state.stats().pushedEpochs, 2u);
    EXPECT_EQ(receiver.owner->inspected.size(), 1u) << "deltas are not shown to the owner";
}

TEST(DeliveryStateTest, PushChecksStateStreamAndType)
{
    Receiver receiver;
    // A null message is ignored and answered with eNoError. A packet on another stream gives
    // eVerifyFailed.
    EXPECT_EQ(receiver.state.push(nullptr), QvError::eNoError);
    EXPECT_EQ(receiver.state.push(packet(1, kStream + 1)), QvError::eVerifyFailed);
    receiver.state.setActive(false);
    EXPECT_EQ(receiver.state.push(packet(1)), QvError::ePreconditionFailed);
    std::vector<McastMessagePtr> out;
    EXPECT_EQ(receiver.state.pull(out, true), QvError::ePreconditionFailed);
    EXPECT_EQ(receiver.state.stats().pushedPackets, 0u);
}

TEST(DeliveryStateTest, EachModeDeliversItsKindOfChange)
{
    struct Case
    {
        DeliveryMode mode;
        IdSet next;
        uint8 delivered;
    };
    // From B = {1..6}: adding 7 is a one-id delta; going to {7} changes seven ids.
    const std::vector<Case> cases = {
        {DeliveryMode::kEpochs, {1, 2, 3, 4, 5, 6, 7}, 1},
        {DeliveryMode::kSmallerDelta, {1, 2, 3, 4, 5, 6, 7}, 2},
        {DeliveryMode::kSmallerDelta, {7}, 1},
        {DeliveryMode::kDeltas, {7}, 2},
    };
    // Type 1 is an epoch and type 2 a delta. The first pull always delivers epoch 1 whole; the
    // second delivers epoch 2 either as a full epoch or as a delta against epoch 1, depending on
    // the mode and on how many ids change.
    for (const auto& test : cases) {
        Receiver receiver(test.mode);
        receiver.owner->latest = epoch(1, {}, {1, 2, 3, 4, 5, 6});
        ASSERT_EQ(receiver.pull().size(), 1u);
        receiver.owner->latest = epoch(2, {}, test.next);
        const auto out = receiver.pull();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->type(), test.delivered) << static_cast<int>(test.mode);
        EXPECT_EQ(out[0]->id, 2u);
        EXPECT_EQ(receiver.state.stats().pulledDeltas, test.delivered == 2 ? 1u : 0u);
        EXPECT_TRUE(receiver.pull().empty()) << "an epoch is delivered once";
    }
}

// Epoch 2 lists packets 1 and 2. With only packet 1 present, the pull commits the epoch but
// delivers nothing. When packet 2 arrives 250 ms later, the epoch comes first, followed by the
// packets in reverse order. lastFulfilled is the harness clock in milliseconds, 250 after
// lastCommitted.
TEST(DeliveryStateTest, AnEpochWaitsForItsPacketsThenComesFirst)
{
    qvtest::ThreadHarness harness;
    ASSERT_TRUE(harness.ready());
    Receiver receiver;
    receiver.owner->latest = epoch(2, {1, 2});
    receiver.state.push(packet(1));
    EXPECT_TRUE(receiver.pull().empty());
    EXPECT_EQ(receiver.state.stats().pulledEpochs, 1u);

    harness.advanceMilliseconds(250);
    receiver.state.push(packet(2));
    receiver.owner->reverse = true;
    const auto out = receiver.pull();
    EXPECT_EQ(idsOf(out), (std::vector<uint32>{2, 2, 1}));
    EXPECT_EQ(out[0]->type(), 1);
    EXPECT_EQ(receiver.state.stats().pulledPackets, 2u);
    EXPECT_EQ(receiver.state.stats().lastFulfilled, static_cast<uint64>(harness.nowMicroseconds() / 1000));
    EXPECT_EQ(receiver.state.stats().lastCommitted + 250, receiver.state.stats().lastFulfilled);
}

// Packets 4, 2 and 3 are held in sequence order. A pull without allPackets gives only the lowest,
// 2; a pull with it gives the rest, 3 then 4.
TEST(DeliveryStateTest, OnePacketPerPullUnlessAllAreAsked)
{
    Receiver receiver;
    for (uint32 sequence : {4u, 2u, 3u}) receiver.state.push(packet(sequence));
    EXPECT_EQ(idsOf(receiver.pull(false)), (std::vector<uint32>{2}));
    EXPECT_EQ(idsOf(receiver.pull(true)), (std::vector<uint32>{3, 4}));
    EXPECT_EQ(receiver.state.stats().pushedPackets, 3u);
    EXPECT_EQ(receiver.state.stats().pulledPackets, 3u);
}

// Going from owner epoch 2 to 5 commits both and counts 3 and 4 as skipped.
TEST(DeliveryStateTest, CommittingCountsTheEpochsTheOwnerSkipped)
{
    Receiver receiver;
    receiver.owner->latest = epoch(2, {});
    receiver.pull();
    receiver.owner->latest = epoch(5, {});
    receiver.pull();
    EXPECT_EQ(receiver.state.stats().pulledEpochs, 2u);
    EXPECT_EQ(receiver.state.stats().pulledSkipped, 2u);
}

// Epoch 1 lists packet 1, which never comes; the epochs that follow list it too.
TEST(DeliveryStateTest, IdsMissingOverTheEpochBoundAreGivenUpAndCountADeadlock)
{
    Receiver receiver;
    receiver.owner->latest = epoch(1, {1, 2});
    receiver.state.push(packet(2));
    EXPECT_TRUE(receiver.pull().empty());
    IdSet listed{1, 2};
    // Each round first checks that no deadlock has been counted yet and that nothing is delivered.
    // It then adds one more packet and a newer epoch listing every id so far, while packet 1 is
    // still missing. After the last round the limit is passed and one deadlock is counted.
    for (uint32 id = 2; id <= DeliveryState::kMissingEpochLimit + 1; ++id) {
        EXPECT_EQ(receiver.state.stats().deadlocks, 0u) << "epoch " << id;
        EXPECT_TRUE(receiver.pull().empty()) << "epoch " << id;
        listed.insert(static_cast<int32>(id + 1));
        receiver.state.push(packet(id + 1));
        receiver.state.push(epoch(id, listed));
    }
    EXPECT_EQ(receiver.state.stats().deadlocks, 1u);
    const auto out = receiver.pull();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0]->type(), 1);
    EXPECT_EQ(out[0]->id, 1u) << "the held epoch comes first";
    // With limit L, packets 2 to L + 2 arrived, which is L + 1 packets; with the held epoch that
    // gives L + 2.
    EXPECT_EQ(out.size(), DeliveryState::kMissingEpochLimit + 2) << "then every packet that came";
}

// Epoch 1 waits for packet 1, which is pushed only after L + 1000 others. Held packets stay at or
// below the limit, and every pushed packet is either held or counted as dropped. The latest
// arrivals, packet 1 among them, survive to be delivered.
TEST(DeliveryStateTest, WhileDeliveryWaitsTheHeldPacketsStayBoundedEarliestArrivedDroppedFirst)
{
    Receiver receiver;
    receiver.owner->latest = epoch(1, {1});
    EXPECT_TRUE(receiver.pull().empty());
    const uint32 pushed = DeliveryState::kHeldPacketLimit + 1000;
    for (uint32 sequence = 2; sequence <= pushed; ++sequence) receiver.state.push(packet(sequence));
    receiver.state.push(packet(1)); // the missing one, last
    const DeliveryStats& stats = receiver.state.stats();
    EXPECT_LE(receiver.state.heldPackets(), DeliveryState::kHeldPacketLimit);
    EXPECT_EQ(stats.droppedPackets + receiver.state.heldPackets(), pushed);

    const size_t held = receiver.state.heldPackets();
    const auto out = receiver.pull();
    ASSERT_EQ(out.size(), held + 1);
    EXPECT_EQ(out[0]->type(), 1);
    EXPECT_EQ(out[1]->id, 1u) << "the packet delivery waited for was kept";
    EXPECT_EQ(out.back()->id, pushed) << "the latest arrivals were kept";
    EXPECT_EQ(stats.deadlocks, 0u);
}

} // namespace delivery_state_test
