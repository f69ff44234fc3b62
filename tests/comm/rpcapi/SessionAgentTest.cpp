/*
 * Tests the session agent through AgentHarness and a RecordingSession. It checks how client
 * requests get message ids, channels and resend intervals, and how messages on the wrong channel
 * are dropped. It also checks how channel notifications collapse into one pull, how neighbour
 * status and names spread, and how delivery streams open and close with registrations. Work
 * reaches the agent either under the warden, through underWarden, or on the application thread.
 * Results are awaited with eventually because delivery runs on stream threads. Tests dissociate
 * what they associated before their neighbours go out of scope.
 */
#include <gtest/gtest.h>

#include "comm/rpcapi/ClientAdaptor.h"
#include "comm/rpcapi/adaptor/ServiceAdaptor.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace rpcapi_testing;
using comm::rpcapi::ClientAdaptor;
using comm::rpcapi::RpcCallRequest;
using comm::rpcapi::RpcResponsePtr;
namespace routing = comm::routing::rpc;

namespace session_agent_test {

class AgentFixture : public testing::Test
{
protected:
    // Every test starts only after the harness reports ready, so a failed setup stops it before
    // any association.
    void SetUp() override { ASSERT_TRUE(harness.ready()); }

    std::shared_ptr<RecordingSession> session = std::make_shared<RecordingSession>(7, 0x0102);
    AgentHarness harness{session};
};

class NoHandler final : public comm::rpc::IRpcServiceHandler
{
public:
    // Answers every request with 2000 and leaves the response empty; the names test never sends it
    // a request.
    QvResult handleRequest(const comm::rpcapi::RpcCallRequestPtr&, RpcResponsePtr&) override
    {
        return QvResult(2000);
    }
};

class RecordingNameListener final : public comm::rpc::IServiceNameListener
{
public:
    // Locked because names arrive on a delivery stream while the test thread reads them.
    void serviceNameChanged(int32, const QvString& name) override
    {
        std::lock_guard<std::mutex> held(mutex);
        names.push_back(name);
    }
    std::mutex mutex;
    std::vector<QvString> names;
};

} // namespace session_agent_test

using namespace session_agent_test;

TEST_F(AgentFixture, RequestsGetIdsChannelsAndResendParameters)
{
    TestNeighbour neighbour(4);
    const NeighbourDissociation dissociation(*harness.wardened, 4);
    ASSERT_EQ(harness.wardened->associateNeighbor(&neighbour), 2000);
    // Client 1 for neighbour 4, so its requests go to endpoints whose first part is 4.
    ClientAdaptor client(1, 4, harness.wardened.get());
    ASSERT_EQ(client.init(), 2000);
    struct Case
    {
        int32 priorityClass;
        int32 deliveryMode;
        int32 channel;
        int32 initial;
        int32 maximum;
    };
    // Channel follows the priority class (0 gives 3, 1 gives 4, 2 gives 5). The resend intervals
    // follow the delivery mode: mode 0 gives 10/100, 1 gives 20/120, 2 gives none, and the unknown
    // mode 5 falls back to 10/100.
    const Case cases[] = {{0, 0, 3, 10, 100}, {1, 1, 4, 20, 120}, {2, 2, 5, 0, 0}, {1, 5, 4, 10, 100}};
    for (const Case& c : cases) {
        const QvMemStore params;
        RpcResponsePtr response;
        // Each invoke returns 2024, yet the request is still pushed to the session, as the checks
        // below show.
        EXPECT_EQ(client.invoke(std::make_shared<RpcCallRequest>(u"svc", u"proc", &params, nullptr, 0,
                                                                 c.priorityClass, c.deliveryMode),
                                response),
                  2024);
    }
    const auto pushed = session->requests();
    ASSERT_EQ(pushed.size(), std::size(cases));
    for (size_t i = 0; i < pushed.size(); ++i) {
        SCOPED_TRACE(i);
        // Message ids start at 1 and rise by one per pushed request.
        EXPECT_EQ(pushed[i].message->getMessageId(), static_cast<int32>(i + 1));
        EXPECT_EQ(pushed[i].message->getPriority(), 2) << "the low byte of the session's kind";
        EXPECT_EQ(pushed[i].key, (ChannelKey{4, cases[i].channel}));
        EXPECT_EQ(pushed[i].resend.initialInterval, cases[i].initial);
        EXPECT_EQ(pushed[i].resend.maximumInterval, cases[i].maximum);
    }

    const QvMemStore params;
    RpcResponsePtr response;
    EXPECT_EQ(client.invoke(std::make_shared<RpcCallRequest>(u"svc", u"proc", &params, nullptr, 5, 7, 0), response),
              2022)
        << "class 7 goes to channel 0, which the session refuses";

    // The first argument maps like a priority class: 1 reaches the session as channel 4, and 9,
    // outside the known classes, reaches it as channel 0, like class 7 above.
    EXPECT_EQ(harness.wardened->setChannelPriority(1, 300), 2000);
    EXPECT_EQ(session->priority(), std::make_pair(4, 300));
    EXPECT_EQ(harness.wardened->setChannelPriority(9, 60), 2000);
    EXPECT_EQ(session->priority(), std::make_pair(0, 60));
    client.dissociate();
    // The neighbour's status report may still be on its stream: dissociating
    // joins that stream before the neighbour goes out of scope.
    EXPECT_EQ(harness.wardened->dissociateNeighbor(4), 2000);
}

TEST_F(AgentFixture, MessagesOnTheWrongChannelAreDropped)
{
    qvtest::LogCapture capture;
    const QvMemStore params;
    const auto request = std::make_shared<routing::RpcRequest>(31, u"svc", u"proc", 30, &params, nullptr);
    const auto response = std::make_shared<routing::RpcReply>(*request, QvResult(8000));
    harness.underWarden([&] {
        session->queueForEndpoint({1, 3}, request);
        session->queueForEndpoint({1, 2}, response);
    });
    EXPECT_TRUE(eventually([&] {
        // Request 31 arrives on channel 3 and its reply on channel 2. The other tests take
        // requests on channel 2 and answers on channel 4, so each message here is on the wrong
        // channel and is logged once.
        return capture.count(2, u"_deliverRequest: received an incoming request 31 over an invalid channel 3") == 1 &&
               capture.count(2, u"_deliverResponse: received an incoming response 31 over an invalid channel 2") == 1;
    }));
    EXPECT_TRUE(eventually([&] {
        // The pass over endpoint 1:2 also adds one summary error at level 3.
        return capture.countStartingWith(
                   3, u"_deliverMessages: encountered one or more errors delivering messages on channel 1:2") == 1;
    }));
}

TEST_F(AgentFixture, TwoNotificationsBeforeTheDeliveryRunsLeadToOnePull)
{
    const QvMemStore params;
    harness.underWarden([&] {
        session->queueForEndpoint({1, 4}, std::make_shared<routing::RpcRequest>(1, u"s", u"p", 30, &params, nullptr));
        // Queuing counts as the first notification, and this is a second one for the same endpoint
        // before the delivery has run.
        session->notifyChannel({1, 4});
    });
    EXPECT_TRUE(eventually([&] { return session->pulls({1, 4}) == 1; }));
    // The fixed wait gives a second pull time to show up if the two notifications had not been
    // merged.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(session->pulls({1, 4}), 1);
}

// The io pass that hands an answer over on the session's own thread goes on to
// pull, encrypt and send what leaves next: the answer reaches its caller
// before that, within the notification. Requests, and answers handed over
// under the warden, keep waiting for the delivery action.
TEST_F(AgentFixture, AnswersHandedOverOnTheSessionsThreadAreDeliveredWithinTheNotification)
{
    const QvMemStore params;
    const auto request = std::make_shared<routing::RpcRequest>(41, u"svc", u"proc", 30, &params, nullptr);
    const auto answer = std::make_shared<routing::RpcReply>(*request, QvResult(8000));
    struct Case
    {
        const char* what;
        bool onSessionThread;
        ChannelKey key;
        RpcMessagePtr message;
        int pullsWithinTheNotification;
    };
    const Case cases[] = {
        {"an answer on the session's thread", true, {1, 4}, answer, 1},
        {"a request on the session's thread", true, {1, 2}, request, 0},
        {"an answer under the warden", false, {2, 4}, answer, 0},
    };
    for (const Case& c : cases) {
        // -1 marks a hand-over that never ran.
        int pulls = -1;
        const auto handOver = [&] {
            session->queueForEndpoint(c.key, c.message);
            // Read inside the hand-over, so it counts only pulls that happened within the
            // notification itself.
            pulls = session->pulls(c.key);
        };
        if (c.onSessionThread) {
            ASSERT_TRUE(harness.onApplicationThread(handOver)) << c.what;
        } else {
            harness.underWarden(handOver);
        }
        EXPECT_EQ(pulls, c.pullsWithinTheNotification) << c.what;
        // Every case is pulled exactly once in the end; only the timing differs.
        EXPECT_TRUE(eventually([&] { return session->pulls(c.key) == 1; })) << c.what;
    }
}

TEST_F(AgentFixture, ConnectionStatusAndNamesAreReportedToEveryKnownNeighbour)
{
    qvtest::LogCapture capture;
    TestNeighbour first(1);
    TestNeighbour second(2);
    TestNeighbour third(3);
    const NeighbourDissociation dissociations[] = {{*harness.wardened, 1}, {*harness.wardened, 2}, {*harness.wardened, 3}};
    ASSERT_EQ(harness.wardened->associateNeighbor(&first), 2000);
    ASSERT_EQ(harness.wardened->associateNeighbor(&second), 2000);
    ASSERT_EQ(harness.wardened->associateNeighbor(&third), 2000);
    // Associating neighbour 1 a second time is refused with 2009.
    EXPECT_EQ(harness.wardened->associateNeighbor(&first), 2009);
    auto service =
        std::make_shared<comm::rpc::ServiceAdaptor>(1, std::make_shared<NoHandler>(), harness.wardened.get());
    ASSERT_EQ(service->init(), 2000);
    auto listener = std::make_shared<RecordingNameListener>();
    service->addListener(listener);

    size_t secondBefore = 0;
    harness.underWarden([&] {
        session->setNeighbour(1, 0, 2000, u"gw-one");
        session->setNeighbour(3, 4, 9001, u"gw-three");
        session->removeNeighbor(2);   // registered with the agent, unknown to the session
        // Read under the warden, before any report caused by the removal can be counted.
        secondBefore = second.statuses().size();
    });
    EXPECT_TRUE(eventually([&] {
        const auto one = first.statuses();
        const auto three = third.statuses();
        // Each neighbour the session knows must end with the exact pair the session set for it.
        return !one.empty() && one.back() == std::make_pair(0, 2000) && !three.empty() &&
               three.back() == std::make_pair(4, 9001);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(second.statuses().size(), secondBefore + 1) << "at most one report already under way";
    EXPECT_TRUE(eventually([&] {
        // Neighbour 2 is unknown to the session, so the monitor logs at least one failed update at
        // level 3.
        return capture.countStartingWith(3, u"manageConnections: failed to deliver updates for one or more neighbors") >
               0;
    }));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> held(listener->mutex);
        // The service belongs to neighbour 1, so only the name gw-one reaches its listener, and
        // only once.
        return listener->names.size() == 1 && listener->names[0] == QvString(u"gw-one");
    }));
    // Neighbour 3 reports 4, as the session set, and the removed neighbour 2 reports 3, the same
    // value the agent gives after shutdown.
    EXPECT_EQ(harness.wardened->getNeighborStatus(3, 0), 4);
    EXPECT_EQ(harness.wardened->getNeighborStatus(2, 0), 3);

    service->dissociate();
    for (int32 id : {1, 2, 3}) harness.wardened->dissociateNeighbor(id);
}

TEST_F(AgentFixture, StreamsOpenOnRegistrationAndCloseOnDissociation)
{
    // Two clients for neighbour 5. Only the first one sends, and its stream opens with its first
    // request, not at init.
    ClientAdaptor client(1, 5, harness.wardened.get());
    ASSERT_EQ(client.init(), 2000);
    ClientAdaptor silent(2, 5, harness.wardened.get());
    ASSERT_EQ(silent.init(), 2000);
    const QvMemStore params;
    RpcResponsePtr response;
    client.invoke(std::make_shared<RpcCallRequest>(u"svc", u"proc", &params, nullptr, 0, 0, 0), response);
    EXPECT_EQ(client.getStream(), 1) << "the first request opens stream 1";
    TestNeighbour neighbour(5);
    ASSERT_EQ(harness.wardened->associateNeighbor(&neighbour), 2000);
    // Associating the neighbour opens the next stream, number 2.
    EXPECT_EQ(neighbour.getStream(), 2);
    EXPECT_EQ(harness.agent->adaptorAgent().streamNumbers().size(), 2u) << "one thread per registered object";
    EXPECT_TRUE(eventually([&] { return !neighbour.statuses().empty(); }));
    EXPECT_EQ(std::u16string(neighbour.lastThread().getText()), u"DeliveryStream(2)(ConnectionStatusDelivery)(0)")
        << "the stream's worker, running the task by its name";

    EXPECT_EQ(silent.dissociate(), 2000) << "a client that never posted has no stream";
    EXPECT_EQ(harness.agent->adaptorAgent().streamNumbers().size(), 2u);
    EXPECT_EQ(client.dissociate(), 2000);
    // Only the neighbour's stream 2 remains.
    EXPECT_EQ(harness.agent->adaptorAgent().streamNumbers(), std::vector<int32>{2});

    harness.shutdown();
    // Shutdown closes every remaining stream.
    EXPECT_TRUE(harness.agent->adaptorAgent().streamNumbers().empty());
    EXPECT_EQ(harness.agent->shutdown(), 2000) << "a second shutdown finds nothing to do";
}

TEST_F(AgentFixture, OperationsOutsideTheRunningStateAreRefused)
{
    harness.shutdown();
    TestNeighbour neighbour(1);
    // After shutdown, association, connection and restart are refused with 2019, while the status
    // query returns 3.
    EXPECT_EQ(harness.agent->associateNeighbor(&neighbour), 2019);
    EXPECT_EQ(harness.agent->connectNeighbor(1), 2019);
    EXPECT_EQ(harness.agent->dissociateNeighbor(1), 2000) << "no running check";
    EXPECT_EQ(harness.agent->getNeighborStatus(1, 0), 3);
    EXPECT_EQ(harness.agent->start(), 2019);
}
