// A multicast stream on the sending side: duplicates, covered packets, members
// and the periodic push to idle members.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "comm/routing/mcast/McastStateFactory.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/comm/routing/mcast/McastTestMessages.h"
#include "tests/support/comm/ThreadHarness.h"

namespace stream_state_test {

using namespace comm::routing::mcast;

// Exercises one StreamState made through McastStateFactory for stream kStream, with a test double
// on each side: Owner creates members and may take epochs, and Member records what the state
// pushes to it and answers with a chosen code. Each test builds a Stream and drives the state
// through push, addMember, removeMember or checkMembers. It then reads stats(), windowSize() and
// findPacket() to see which packets stayed, which were counted as duplicates or deleted, and what
// each member was sent. Every message carries kStream unless a test changes it.
constexpr uint32 kStream = 3;

// The id lists a and b go unchanged to mcast_test::epochOn; in the first test the first list
// removes packet 4 and the second causes a later packet 9 to be counted as a duplicate.
EpochPtr epoch(uint32 id, IdSet a = {}, IdSet b = {})
{
    return mcast_test::epochOn(kStream, id, std::move(a), std::move(b));
}

McastMessagePtr packet(uint32 sequence)
{
    return mcast_test::packetOn(kStream, sequence);
}

// Always active; lastActivity, epochId and the push result come from public fields, so a test sets
// how long the member has been idle, which epoch it holds and what push answers.
class Member final : public IStreamMember
{
public:
    bool active() const override { return true; }
    uint64 lastActivity() const override { return idleSince; }
    uint32 epochId() const override { return heldEpoch; }
    // Records every message whatever it answers, so a test sees the push even when it returns an
    // error.
    int32 push(const McastMessagePtr& message) override
    {
        received.push_back(message);
        return answer;
    }
    void countDeadlock() override { ++deadlocks; }
    void close() override { closed = true; }

    uint64 idleSince = 0;
    uint32 heldEpoch = 0;
    int32 answer = QvError::eNoError;
    std::vector<McastMessagePtr> received;
    int deadlocks = 0;
    bool closed = false;
};

class Owner final : public IStreamOwner
{
public:
    // Keeps each member it creates under its id so tests can reach it after removal; with refuse
    // set it returns null, which addMember reports as eNoMemory.
    std::shared_ptr<IStreamMember> makeMember(int32 id) override
    {
        if (refuse) return nullptr;
        return members[id] = std::make_shared<Member>();
    }
    // A true result means the owner takes the message; only the message whose id equals consumedId
    // is taken.
    bool consume(const McastMessagePtr& message) override { return message->id == consumedId; }

    std::map<int32, std::shared_ptr<Member>> members;
    bool refuse = false;
    uint32 consumedId = 0;
};

struct Stream
{
    // The initialiser list may use owner only because owner is declared before state and so is
    // initialised first; swapping the two fields would hand the factory an empty pointer.
    Stream() : state(McastStateFactory().makeStreamState(kStream, owner)) { state->setActive(true); }

    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::unique_ptr<StreamState> state;
};

TEST(StreamStateTest, EpochsAndPacketsAreCountedOnceAndToldToMembers)
{
    Stream stream;
    // Traced: packets 4 and 5 are pushed; the second 5 is a duplicate, and packet 9, named by
    // epoch 2, counts as a duplicate too, so dupPackets is 2. Epoch 2 deletes packet 4, the second
    // epoch 5 is a duplicate, and the member receives packets 4 and 5 and epochs 2 and 5.
    ASSERT_EQ(stream.state->addMember(1), QvError::eNoError);
    EXPECT_EQ(stream.state->push(packet(4)), QvError::eNoError);
    EXPECT_EQ(stream.state->push(packet(5)), QvError::eNoError);
    EXPECT_EQ(stream.state->push(packet(5)), QvError::eNoError);
    EXPECT_EQ(stream.state->push(epoch(2, {4}, {9})), QvError::eNoError);
    EXPECT_EQ(stream.state->push(packet(9)), QvError::eNoError) << "held by the epoch";
    EXPECT_EQ(stream.state->push(epoch(5)), QvError::eNoError);
    EXPECT_EQ(stream.state->push(epoch(5)), QvError::eNoError);

    const StreamStats& stats = stream.state->stats();
    EXPECT_EQ(stats.pushedPackets, 2u);
    EXPECT_EQ(stats.dupPackets, 2u);
    EXPECT_EQ(stats.deletedPackets, 1u) << "packet 4 is covered by epoch 2";
    EXPECT_EQ(stats.pushedEpochs, 2u);
    EXPECT_EQ(stats.skippedEpochs, 2u);
    EXPECT_EQ(stats.dupEpochs, 1u);
    EXPECT_EQ(stats.missedEpochs, 1u) << "the member never held epoch 2";
    EXPECT_EQ(stream.state->findPacket(4), nullptr);
    EXPECT_NE(stream.state->findPacket(5), nullptr);
    EXPECT_EQ(stream.owner->members[1]->received.size(), 4u) << "two packets and two epochs";
}

TEST(StreamStateTest, WrongKindsAndStreamsAreRefused)
{
    Stream stream;
    // Only the stream id differs, so the refusal comes from the stream check and not from the
    // packet itself.
    auto other = packet(1);
    other->streamId = kStream + 1;
    EXPECT_EQ(stream.state->push(other), QvError::eVerifyFailed);
    // A default-built EpochDelta is refused, unlike a well-formed epoch.
    EXPECT_EQ(stream.state->push(std::make_shared<EpochDelta>()), QvError::eBadParameter);
    stream.owner->consumedId = 7;
    // push still returns eNoError when the owner takes the epoch, but the epoch does not become
    // current.
    EXPECT_EQ(stream.state->push(epoch(7)), QvError::eNoError);
    EXPECT_EQ(stream.state->current(), nullptr) << "the owner took it";
}

TEST(StreamStateTest, MembersAreUniqueAndClosedOnRemoval)
{
    Stream stream;
    EXPECT_EQ(stream.state->addMember(1), QvError::eNoError);
    EXPECT_EQ(stream.state->addMember(1), QvError::eExists);
    stream.owner->refuse = true;
    EXPECT_EQ(stream.state->addMember(2), QvError::eNoMemory);
    EXPECT_EQ(stream.state->removeMember(1), QvError::eNoError);
    // The member is closed on removal; Owner's map still holds it, so the test can read its flag
    // afterwards.
    EXPECT_TRUE(stream.owner->members[1]->closed);
    EXPECT_EQ(stream.state->removeMember(1), QvError::eNotFound);
}

TEST(StreamStateTest, IdleMembersBehindTheCurrentEpochGetItAgain)
{
    qvtest::ThreadHarness harness;
    ASSERT_TRUE(harness.ready());
    Stream stream;
    // now is in milliseconds. Measured against it, member 1 has been idle 100 ms, member 2 99 ms
    // and member 3 500 ms.
    const auto now = static_cast<uint64>(harness.nowMicroseconds() / 1000);
    for (int32 id : {1, 2, 3}) stream.state->addMember(id);
    // Members but no current epoch: nothing to resend, so eNoError.
    EXPECT_EQ(stream.state->checkMembers(100), QvError::eNoError) << "no epoch yet";
    stream.state->push(epoch(4));
    auto& members = stream.owner->members;
    members[1]->idleSince = now - 100;
    members[1]->answer = QvError::eBadStatus;
    members[2]->idleSince = now - 99;
    members[3]->idleSince = now - 500;
    members[3]->heldEpoch = 4;
    // Pushing epoch 4 sent it to every member, so the logs are cleared to leave only what
    // checkMembers resends.
    for (auto& [id, member] : members) member->received.clear();

    // Member 1 sits exactly at the 100 ms limit and is resent the epoch, so the limit is
    // inclusive. Its eBadStatus answer counts as a deadlock on the member and in stats and becomes
    // checkMembers' result.
    EXPECT_EQ(stream.state->checkMembers(100), QvError::eBadStatus);
    EXPECT_EQ(members[1]->received.size(), 1u);
    EXPECT_EQ(members[1]->deadlocks, 1);
    EXPECT_TRUE(members[2]->received.empty()) << "not idle long enough";
    EXPECT_TRUE(members[3]->received.empty()) << "already holds the epoch";
    EXPECT_EQ(stream.state->stats().deadlocks, 1u);
}

TEST(StreamStateTest, PacketsNoEpochListsLeaveOnceTheEpochBoundPassed)
{
    Stream stream;
    // Packets 1 to 100 arrive before any epoch; packet 500 arrives under epoch 1.
    for (uint32 sequence = 1; sequence <= 100; ++sequence) stream.state->push(packet(sequence));
    stream.state->push(epoch(1));
    stream.state->push(packet(500)); // one epoch younger
    // Epochs without lists delete nothing, so the window still holds all 101 packets.
    for (uint32 id = 2; id < StreamState::kUncoveredEpochLimit; ++id) stream.state->push(epoch(id));
    EXPECT_EQ(stream.state->windowSize(), 101u);
    EXPECT_EQ(stream.state->stats().deletedPackets, 0u);

    // Traced: packets that arrived before any epoch (epoch 0) leave when epoch 0 +
    // kUncoveredEpochLimit arrives. Packet 500, which arrived under epoch 1, leaves only at 1 +
    // kUncoveredEpochLimit.
    stream.state->push(epoch(StreamState::kUncoveredEpochLimit));
    EXPECT_EQ(stream.state->windowSize(), 1u);
    EXPECT_EQ(stream.state->stats().deletedPackets, 100u);
    EXPECT_NE(stream.state->findPacket(500), nullptr);
    stream.state->push(epoch(StreamState::kUncoveredEpochLimit + 1));
    EXPECT_EQ(stream.state->windowSize(), 0u);
    EXPECT_EQ(stream.state->stats().deletedPackets, 101u);
}

TEST(StreamStateTest, AFullWindowLetsTheEarliestArrivedPacketsGo)
{
    Stream stream;
    const uint32 pushed = StreamState::kWindowPacketLimit + 1000;
    // Sequences go in descending order, so arrival order is the reverse of sequence order; the
    // checks show a full window drops by arrival, not by sequence.
    for (uint32 sequence = pushed; sequence >= 1; --sequence) stream.state->push(packet(sequence));
    const StreamStats& stats = stream.state->stats();
    EXPECT_LE(stream.state->windowSize(), StreamState::kWindowPacketLimit);
    // Every pushed packet is either still in the window or counted as deleted.
    EXPECT_EQ(stats.deletedPackets + stream.state->windowSize(), pushed);
    EXPECT_EQ(stats.pushedPackets, pushed);
    EXPECT_NE(stream.state->findPacket(1), nullptr) << "the last to arrive stays";
    EXPECT_EQ(stream.state->findPacket(pushed), nullptr) << "the first to arrive went";
}

} // namespace stream_state_test
