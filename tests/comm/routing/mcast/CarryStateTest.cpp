// The sending side of multicast: which streams a carry state may carry and how
// it forwards messages on them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "comm/routing/mcast/CarryState.h"
#include "comm/routing/mcast/Epoch.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/LogCapture.h"

namespace carry_state_test {

using namespace comm::routing::mcast;

// Each row is mode, a, s, b and the expected admits(s, b), matches(a, s, b) and accepts(a, s, b).
// For example, in mode 0 with s 1 and b 1, a of 1 matches and a of 2 accepts, while b of 2 is not
// admitted. In every row that is not admitted, nothing matches or accepts, and no row both matches
// and accepts.
TEST(CarryStateTest, SourceFilterRulesPerMode)
{
    struct Case
    {
        int32 mode, a, s, b;
        bool admits, matches, accepts;
    };
    const std::vector<Case> cases = {
        {0, 1, 1, 1, true, true, false},  {0, 2, 1, 1, true, false, true},   {0, 2, 1, 2, false, false, false},
        {1, 1, 1, 2, true, true, false},  {1, 2, 1, 2, true, false, true},   {1, 3, 1, 2, true, false, false},
        {1, 2, 1, 1, false, false, false}, {2, 2, 1, 2, true, true, false},  {2, 1, 1, 2, true, false, true},
        {2, 3, 1, 2, true, false, false}, {3, 1, 1, 1, true, true, false},   {3, 2, 1, 1, true, false, true},
    };
    for (const auto& test : cases) {
        const SourceFilter filter(test.mode);
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << " a " << test.a << " b " << test.b);
        EXPECT_EQ(filter.admits(test.s, test.b), test.admits);
        EXPECT_EQ(filter.matches(test.a, test.s, test.b), test.matches);
        EXPECT_EQ(filter.accepts(test.a, test.s, test.b), test.accepts);
        // In every row, 9 never matches, so anyMatches over {9, a} equals matches for a;
        // anyAccepts over the same list is the OR of accepts for each entry.
        EXPECT_EQ(filter.anyMatches({9, test.a}, test.s, test.b), test.matches);
        EXPECT_EQ(filter.anyAccepts({9, test.a}, test.s, test.b), test.accepts || filter.accepts(9, test.s, test.b));
    }
    EXPECT_TRUE(SourceFilter(3).anyAccepts({}, 1, 2)) << "no anchors behave as anchor 0";
    EXPECT_FALSE(SourceFilter(3).anyAccepts({}, 1, 0));
}

// Records every message pushed and answers with the preset code. pull appends copies of everything
// pushed so far without removing them.
class Stream final : public ICarriedStream
{
public:
    int32 push(const McastMessagePtr& message) override
    {
        pushed.push_back(message);
        return answer;
    }
    void pull(std::vector<McastMessagePtr>& out) override { out.insert(out.end(), pushed.begin(), pushed.end()); }
    void close() override { closed = true; }

    std::vector<McastMessagePtr> pushed;
    int32 answer = QvError::eNoError;
    bool closed = false;
};

// Admits every stream. Each created stream takes its answer from answers, where std::map
// value-initialises a missing entry to 0, and created lets tests check how many streams were
// opened.
class Channel final : public ICarryChannel
{
public:
    bool admit(uint32) override { return true; }
    std::shared_ptr<ICarriedStream> createStream(uint32 stream) override
    {
        auto made = std::make_shared<Stream>();
        made->answer = answers[stream];
        streams[stream] = made;
        ++created;
        return made;
    }

    std::map<uint32, std::shared_ptr<Stream>> streams;
    std::map<uint32, int32> answers;
    int created = 0;
};

// Builds a default message of the given type bound to one stream.
template <typename Message>
McastMessagePtr on(uint32 stream)
{
    auto made = std::make_shared<Message>();
    made->streamId = stream;
    return made;
}

struct Carrier
{
    // Own id 1 with mode 0: only stream 1 may be carried, from anchor 2.
    Carrier() : state(1, CarryAnchor{2, {}, {}}, SourceFilter(0), {4, 9}, channel) { state.setActive(true); }

    std::shared_ptr<Channel> channel = std::make_shared<Channel>();
    CarryState state;
};

TEST(CarryStateTest, CarriesAllowedStreamsAndRefusesTheRest)
{
    qvtest::LogCapture log;
    Carrier carrier;
    // The batch mixes a refused epoch on stream 2, a packet on 1, a null, a refused packet on 2
    // and a delta on 1. The refusals make the batch return eBadProtocol, but the stream-1 messages
    // are still carried.
    EXPECT_EQ(carrier.state.pushBatch({on<Epoch>(2), on<McastPacket>(1), nullptr, on<McastPacket>(2),
                                       on<EpochDelta>(1)}),
              QvError::eBadProtocol);
    EXPECT_EQ(log.count(3, u"mcast::CarryState::_push: can't send epoch on stream 2 from anchor 2 on channel 4:9"), 1u);
    EXPECT_EQ(log.count(3, u"mcast::CarryState::_push: can't send packet on stream 2 from anchor 2 on channel 4:9"), 1u);
    // Only stream 1 was created, and it holds the packet and the delta; the refused epoch is not
    // counted.
    EXPECT_EQ(carrier.channel->created, 1);
    EXPECT_EQ(carrier.channel->streams[1]->pushed.size(), 2u);
    EXPECT_EQ(carrier.state.counters().packets, 1u);
    EXPECT_EQ(carrier.state.counters().deltas, 1u);
    EXPECT_EQ(carrier.state.counters().epochs, 0u);

    std::vector<McastMessagePtr> out;
    EXPECT_EQ(carrier.state.pull(out), QvError::eNoError);
    EXPECT_EQ(out.size(), 2u);

    carrier.state.close();
    EXPECT_TRUE(carrier.channel->streams[1]->closed);
    // Closing closes every created stream and resets the counters.
    EXPECT_EQ(carrier.state.counters().deltas, 0u);
}

TEST(CarryStateTest, StateAndStreamFailuresAreAnswered)
{
    Carrier carrier;
    // The stream's failing answer is passed back by pushBatch; a blocked state gives the same code
    // without the stream's help.
    carrier.channel->answers[1] = QvError::eBadStatus;
    EXPECT_EQ(carrier.state.pushBatch({on<McastPacket>(1)}), QvError::eBadStatus);
    carrier.state.setBlocked(true);
    EXPECT_EQ(carrier.state.pushBatch({on<McastPacket>(1)}), QvError::eBadStatus);
    carrier.state.setBlocked(false);
    carrier.state.setHeld(true);
    std::vector<McastMessagePtr> out;
    EXPECT_EQ(carrier.state.pull(out), QvError::eNoError);
    EXPECT_TRUE(out.empty()) << "nothing while held";
    // Once inactive, both push and pull are refused with ePreconditionFailed.
    carrier.state.setActive(false);
    EXPECT_EQ(carrier.state.pushBatch({on<McastPacket>(1)}), QvError::ePreconditionFailed);
    EXPECT_EQ(carrier.state.pull(out), QvError::ePreconditionFailed);
}

} // namespace carry_state_test
