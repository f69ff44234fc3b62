/*
 * Tests EPSession's request resending, its handling of placeholder replies, its refusal codes, and
 * the waking of an idle neighbour. They also cover holding the gateway's requests until a service
 * is associated, the periodic statistics lines and the core's lifetime. The fixture opens a
 * session with neighbour 1, finds that neighbour's routing peer in the engine and plays the
 * gateway through its queues: pulling shows what the session sent, and pushing delivers an answer.
 * Time moves only through the thread harness, a second at a time, and runSeconds stamps each
 * attempt with the seconds since start and the timeout it carried.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "comm/routing/rpc/RoutingPeer.h"
#include "comm/routing/rpc/RpcEngine.h"
#include "comm/session/rpc/EPSession.h"
#include "comm/session/rpc/IRpcNeighbor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/ThreadHarness.h"

namespace ep_session_test {

using comm::routing::rpc::ChannelKey;
using comm::routing::rpc::RpcMessageList;
using comm::routing::rpc::RpcMessagePtr;
using comm::routing::rpc::RpcReply;
using comm::routing::rpc::RpcRequest;
using comm::session::rpc::EPSession;
using comm::session::rpc::ResendParameters;

comm::config::ServerAddresses gatewayAddresses()
{
    comm::config::ServerAddresses addresses;
    addresses.addresses = {QvString(u"127.0.58.1")};
    addresses.ports = {9};
    return addresses;
}

// Builds a request with empty params; the tests use timeout 0 for a request with no expiry of its
// own.
std::shared_ptr<RpcRequest> requestOf(int32 id, int32 timeout)
{
    const QvMemStore params;
    return std::make_shared<RpcRequest>(id, u"svc", u"proc", timeout, &params, nullptr);
}

// One attempt of a request as the gateway saw it: the second it came and its timeout.
using Attempt = std::pair<int64, int32>;

// An open session on the test thread with neighbour 1; the test plays the
// gateway through the neighbour's routing peer in the engine.
class EPSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        session = EPSession::create({7, 1, {}, 0});
        ASSERT_EQ(session->open(), 2000);
        ASSERT_EQ(session->addNeighbor(1, gatewayAddresses()), 2000);
        // findPeer fills gatewayPeer with the engine's peer for the neighbour's connection, which
        // the tests then drive as the gateway side.
        ASSERT_EQ(session->getCore()->getEngine()->findPeer(neighbour().getConnectionId(), gatewayPeer), 2000);
        // As the joined transport does: the gateway's side of channel 2 carries its requests.
        ASSERT_EQ(gatewayPeer->resume({1, 2}), 2000);
    }
    void TearDown() override { session.reset(); }

    comm::session::rpc::IRpcNeighbor& neighbour() { return *session->getCore()->getNeighborMgr()->find(1); }
    int64 nowSeconds() const { return harness.nowMicroseconds() / 1000000; }
    // What waits for the gateway on the channel.
    RpcMessageList pullAtGateway(const ChannelKey& key)
    {
        RpcMessageList all;
        RpcMessageList batch;
        // Pulls again until a pull comes back empty, so every queued message is gathered even if
        // one pull returns only part.
        do {
            batch.clear();
            gatewayPeer->findQueue(key)->pull(batch);
            all.insert(all.end(), batch.begin(), batch.end());
        } while (!batch.empty());
        return all;
    }
    void answerFromGateway(const ChannelKey& key, const RpcMessagePtr& message)
    {
        ASSERT_EQ(gatewayPeer->findQueue(key)->push({message}), 2000);
    }
    // Moves the clock a second at a time, recording every attempt the gateway receives.
    std::vector<Attempt> runSeconds(int64 seconds, const ChannelKey& key)
    {
        std::vector<Attempt> attempts;
        // Each second is advanced on its own, so every attempt is stamped with the second it
        // arrived.
        for (int64 second = 0; second < seconds; ++second) {
            harness.advanceSeconds(1);
            for (const RpcMessagePtr& message : pullAtGateway(key))
                attempts.emplace_back(nowSeconds() - start, message->header().getTimeout());
        }
        return attempts;
    }

    qvtest::ThreadHarness harness;
    // start can use harness because harness is declared first and members are initialised in
    // declaration order.
    const int64 start = harness.nowMicroseconds() / 1000000;
    std::shared_ptr<EPSession> session;
    comm::routing::rpc::RoutingPeer* gatewayPeer = nullptr;
};

} // namespace ep_session_test

using namespace ep_session_test;

TEST_F(EPSessionTest, ARequestWithAnExpiryIsResentOnceAndGivenUp)
{
    const ChannelKey key{1, 3};
    // With resend parameters {10, 100} the first attempt goes out with timeout 10.
    ASSERT_EQ(session->pushRequest(key, requestOf(11, 30), {10, 100}), 2000);
    const RpcMessageList first = pullAtGateway(key);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->header().getTimeout(), 10);
    // The one resend comes at 10 s with timeout 20. The next would be due at 30 s, when the
    // request's own 30-second timeout ends it, so nothing more is sent and the entry is erased.
    EXPECT_EQ(runSeconds(40, key), (std::vector<Attempt>{{10, 20}}));
    EXPECT_EQ(session->pendingCount(), 0u) << "erased at 30 s";
}

TEST_F(EPSessionTest, RequestsWithoutExpiryAreResentWithGrowingTimeoutsUntilCancelled)
{
    const ChannelKey key{1, 4};
    ASSERT_EQ(session->pushRequest(key, requestOf(12, 0), {10, 100}), 2000);
    ASSERT_EQ(pullAtGateway(key).size(), 1u);
    // With no expiry each timeout doubles up to the cap of 100, and the next attempt comes when
    // the last one's timeout ends: 10 + 20 = 30, 30 + 40 = 70, 70 + 80 = 150, 150 + 100 = 250.
    EXPECT_EQ(runSeconds(260, key),
              (std::vector<Attempt>{{10, 20}, {30, 40}, {70, 80}, {150, 100}, {250, 100}}));
    // Cancelling removes the pending entry and stops all further resends.
    session->cancelRequest(12);
    EXPECT_EQ(session->pendingCount(), 0u);
    EXPECT_TRUE(runSeconds(120, key).empty());

    // With resend parameters {0, 0} the request is sent once and never tracked.
    ASSERT_EQ(session->pushRequest(key, requestOf(13, 0), {0, 0}), 2000);
    EXPECT_EQ(session->pendingCount(), 0u) << "no resend parameters, no entry";
    ASSERT_EQ(pullAtGateway(key).size(), 1u);
    EXPECT_TRUE(runSeconds(30, key).empty());
}

TEST_F(EPSessionTest, PlaceholderAnswersAreDroppedAndRealOnesEndTheRequest)
{
    const ChannelKey key{1, 5};
    struct Case
    {
        int32 rpcError;
        bool delivered;
    };
    // Replies with 8100 and 8150 are dropped and keep the request pending for a resend; 8000 and
    // 9999 are handed on and end it.
    const Case cases[] = {{8100, false}, {8150, false}, {8000, true}, {9999, true}};
    int32 id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rpcError);
        const auto request = requestOf(++id, 0);
        ASSERT_EQ(session->pushRequest(key, request, {10, 100}), 2000);
        ASSERT_EQ(pullAtGateway(key).size(), 1u);
        answerFromGateway(key, std::make_shared<RpcReply>(*request, QvResult(c.rpcError)));
        RpcMessageList pulled;
        EXPECT_EQ(session->pullMessages(key, pulled), 2000);
        EXPECT_EQ(pulled.size(), c.delivered ? 1u : 0u);
        EXPECT_EQ(session->pendingCount(), c.delivered ? 0u : 1u);
        // A dropped reply leaves the request to be sent again within 10 s. Cancelling it keeps the
        // pending count at zero for the next case.
        if (!c.delivered) {
            EXPECT_EQ(runSeconds(10, key).size(), 1u) << "sent again later";
            session->cancelRequest(id);
        }
    }
}

TEST_F(EPSessionTest, WrongMessagesChannelsAndNeighboursAreRefused)
{
    const auto request = requestOf(30, 10);
    const auto response = std::make_shared<RpcReply>(*request, QvResult(8000));
    // Requests are refused with 2022 on channels 2 and 6, and a reply is refused as a request.
    EXPECT_EQ(session->pushRequest({1, 2}, request, {}), 2022);
    EXPECT_EQ(session->pushRequest({1, 6}, request, {}), 2022);
    EXPECT_EQ(session->pushRequest({1, 3}, response, {}), 2022);
    // pushResponse takes only replies and only on channel 2. Even then it returns 2019 until
    // associateService has been called for the neighbour.
    EXPECT_EQ(session->pushResponse({1, 3}, response), 2022);
    EXPECT_EQ(session->pushResponse({1, 2}, request), 2022);
    EXPECT_EQ(session->pushResponse({1, 2}, response), 2019) << "no service answers yet";
    ASSERT_EQ(session->associateService(1), 2000);
    EXPECT_EQ(session->pushResponse({1, 2}, response), 2000);

    comm::session::rpc::ConnectProperties properties;
    properties.neighborId = 2;
    properties.addresses.ports = {9};
    // A neighbour with ports but no address cannot connect and gives 2021.
    EXPECT_EQ(session->connect(properties), 2021) << "no host";

    // Every call naming the unknown neighbour 9 gives 2008; adding neighbour 1 again gives 2009,
    // and a second open gives 2021.
    EXPECT_EQ(session->pushRequest({9, 3}, request, {}), 2008);
    EXPECT_EQ(session->disconnect(9), 2008);
    EXPECT_EQ(session->associateService(9), 2008);
    int32 status = 0;
    int32 result = 0;
    EXPECT_EQ(session->getNeighborStatus(9, 0, status, result), 2008);
    EXPECT_EQ(session->addNeighbor(1, gatewayAddresses()), 2009);
    EXPECT_EQ(session->open(), 2021) << "open already";

    // A neighbour removed and added again gets its channels back.
    EXPECT_EQ(session->removeNeighbor(1), 2000);
    // After removal the neighbour's channels are unknown (2008) until it is added again.
    EXPECT_EQ(session->pushRequest({1, 3}, request, {}), 2008);
    EXPECT_EQ(session->addNeighbor(1, gatewayAddresses()), 2000);
    EXPECT_EQ(session->pushRequest({1, 3}, request, {}), 2000);
}

TEST_F(EPSessionTest, SendsFromTheActivationChannelOnWakeAnIdleNeighbour)
{
    qvtest::LogCapture capture;
    const std::u16string line = u"_activateConnection: activating idle connection of neighbor 1 with connectivity 0";
    // Channel 4 gets priority 60. A push on channel 3 does not wake the idle neighbour, while
    // pushes on channels 4 and 5 each log one activation line.
    ASSERT_EQ(session->setChannelPriority(4, 60), 2000);
    neighbour().closeIdle();
    ASSERT_EQ(neighbour().getStatus(0), comm::session::rpc::kStatusIdleClosed);
    ASSERT_EQ(session->pushRequest({1, 3}, requestOf(40, 10), {0, 0}), 2000);
    EXPECT_EQ(capture.count(1, line), 0u);
    EXPECT_EQ(neighbour().getStatus(0), comm::session::rpc::kStatusIdleClosed) << "still idle";

    for (int32 channel : {4, 5}) {
        SCOPED_TRACE(channel);
        // Closing idle again before each push makes every wake start from the idle state, and
        // clearing the capture counts only this push's line.
        neighbour().closeIdle();
        capture.clear();
        session->pushRequest({1, channel}, requestOf(40 + channel, 10), {0, 0});
        EXPECT_EQ(capture.count(1, line), 1u);
    }
}

TEST_F(EPSessionTest, TheNeighboursRequestsWaitUntilAServiceIsAssociated)
{
    const ChannelKey key{1, 2};
    // A request from the gateway on channel 2 is not delivered while no service is associated. It
    // is kept, though, and comes out once a service is associated.
    answerFromGateway(key, requestOf(50, 30));
    RpcMessageList pulled;
    EXPECT_EQ(session->pullMessages(key, pulled), 2000);
    EXPECT_TRUE(pulled.empty());
    ASSERT_EQ(session->associateService(1), 2000);
    EXPECT_EQ(session->pullMessages(key, pulled), 2000);
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0]->getMessageId(), 50);
    // After dissociating, new requests from the gateway are held again.
    ASSERT_EQ(session->dissociateService(1), 2000);
    answerFromGateway(key, requestOf(51, 30));
    pulled.clear();
    EXPECT_EQ(session->pullMessages(key, pulled), 2000);
    EXPECT_TRUE(pulled.empty());
}

TEST_F(EPSessionTest, StatisticsLinesComeAfterFiveMinutesThenEveryHour)
{
    qvtest::LogCapture capture;
    const ChannelKey key{1, 3};
    // One request sent at the start gives the statistics lines non-zero counters to show.
    ASSERT_EQ(session->pushRequest(key, requestOf(60, 30), {0, 0}), 2000);
    const std::u16string prefix = u"[neighId=1 peerId=";
    // Nothing is logged before 300 s. At 300 s there are 8 lines, two per channel, one for each
    // peer.
    harness.advanceSeconds(299);
    EXPECT_EQ(capture.countStartingWith(1, prefix), 0u);
    harness.advanceSeconds(1);
    EXPECT_EQ(capture.countStartingWith(1, prefix), 8u) << "two per channel";
    EXPECT_EQ(capture.count(1, u"[neighId=1 peerId=1 chuu=1:3] routed=0, delivered=0, resubmitted=0, dropped=0 "
                               u"queued=0/0.000000"),
              1u);
    EXPECT_EQ(capture.count(1, u"[neighId=1 peerId=2 chuu=1:3] routed=1, delivered=0, resubmitted=0, dropped=0 "
                               u"queued=1/0.800000"),
              1u)
        << "the neighbour's peer holds the request";
    // After that the lines come again only 3600 s later, adding another 8.
    harness.advanceSeconds(3599);
    EXPECT_EQ(capture.countStartingWith(1, prefix), 8u);
    harness.advanceSeconds(1);
    EXPECT_EQ(capture.countStartingWith(1, prefix), 16u);
}

TEST_F(EPSessionTest, TheCoreNeedsItsSessionAndStopsItsSchedulerFirst)
{
    // orphan outlives the session it was created for.
    std::shared_ptr<comm::session::rpc::EPSessionCore> orphan;
    {
        auto gone = EPSession::create({8, 1, {}, 0});
        ASSERT_EQ(comm::session::rpc::EPCoreFactory::instance()->create(8, gone, orphan), 2000);
    }
    // init on a core whose session is already gone returns 2021.
    EXPECT_EQ(orphan->init(), 2021);

    auto other = EPSession::create({9, 1, {}, 0});
    ASSERT_EQ(other->open(), 2000);
    auto* scheduler = other->getCore()->getScheduler();
    // The posted quantum is fetched from the scheduler before the session goes, so its state can
    // be checked afterwards.
    const auto posted = static_cast<comm::session::schedule::SessionScheduler*>(scheduler)->postedTask();
    ASSERT_NE(posted, nullptr);
    // Dropping the last reference to the session must cancel the scheduler's posted task as the
    // core goes.
    other.reset();
    EXPECT_TRUE(posted->isCancelled()) << "the posted quantum was cancelled as the core went";
}
