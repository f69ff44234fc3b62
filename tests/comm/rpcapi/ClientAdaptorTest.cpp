/*
 * Drives a ClientAdaptor over a started agent harness whose RecordingSession plays the gateway.
 * Each test calls invoke on the main thread while a helper thread waits for the session to record
 * the pushed request, then answers, cancels or closes. Answers return either through
 * receiveResponse with the recorded message, or as a reply queued for the endpoint under the
 * warden, which the agent delivers on the client's stream. The session keeps every request of a
 * test in push order, so helpers wait for a running count. LogCapture checks the limit and drop
 * warnings.
 */
#include <gtest/gtest.h>

#include <thread>

#include "comm/rpcapi/ClientAdaptor.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace rpcapi_testing;
using comm::rpcapi::ClientAdaptor;
using comm::rpcapi::RpcCallRequest;
using comm::rpcapi::RpcCallRequestPtr;
using comm::rpcapi::RpcResponsePtr;

namespace client_adaptor_test {

// Builds a call to svc:proc with paramsSize bytes of parameters, and extraSize bytes of extra only
// when extraSize is above zero. The two sizes add up to the size the limit checks log: 200000 +
// 62144 gives 262144.
RpcCallRequestPtr callOf(int32 timeout, uint32 paramsSize = 4, uint32 extraSize = 0)
{
    QvMemStore params;
    params.resize(paramsSize);
    QvMemStore extra;
    extra.resize(extraSize);
    return std::make_shared<RpcCallRequest>(u"svc", u"proc", &params, extraSize > 0 ? &extra : nullptr, timeout, 0, 0);
}

// A client over a started agent with neighbour 1 registered.
class ClientFixture : public testing::Test
{
protected:
    // An ASSERT failing here only ends SetUp, so the test can start with the neighbour registered
    // but the client missing. That is why TearDown checks each pointer.
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        ASSERT_EQ(harness.wardened->associateNeighbor(&neighbour), 2000);
        client = std::make_shared<ClientAdaptor>(1, 1, harness.wardened.get());
        ASSERT_EQ(client->init(), 2000);
    }
    // Also after a SetUp that stopped early: the neighbour must not stay
    // registered with the agent's monitor once it is destroyed.
    void TearDown() override
    {
        // The client is dissociated before the neighbour it runs over.
        if (client) client->dissociate();
        if (harness.wardened) harness.wardened->dissociateNeighbor(1);
    }
    // The gateway answers the next request pushed with the reply the function makes.
    template <typename MakeReply>
    std::thread answerNext(size_t count, MakeReply makeReply)
    {
        // count and makeReply are captured by value because the thread outlives this call. The
        // fixture is reached through this, so every caller joins the thread before the test ends.
        return std::thread([this, count, makeReply] {
            // If the session never records count requests, nothing is answered and invoke ends on
            // its own.
            if (!session->waitForRequests(count)) return;
            // count is 1-based: the count-th request pushed in this test.
            const PushedRequest pushed = session->requests()[count - 1];
            const auto& request = static_cast<const comm::routing::rpc::RpcRequest&>(*pushed.message);
            // The reply is queued inside underWarden, like every other reply these tests queue for
            // an endpoint.
            harness.underWarden([&] { session->queueForEndpoint(pushed.key, makeReply(request)); });
        });
    }

    std::shared_ptr<RecordingSession> session = std::make_shared<RecordingSession>();
    AgentHarness harness{session};
    TestNeighbour neighbour{1};
    std::shared_ptr<ClientAdaptor> client;
};

} // namespace client_adaptor_test

using namespace client_adaptor_test;

TEST_F(ClientFixture, TransportStatusesBecomeInvokeResults)
{
    struct Case
    {
        int32 transportStatus;
        int32 expected;
    };
    // Transport statuses 8000, 8050 and 8099 all come out of invoke as 2000. 8100, 8102 and 2010
    // come out unchanged. In every case the response object itself reaches the caller.
    const Case cases[] = {{8000, 2000}, {8050, 2000}, {8099, 2000}, {8100, 8100}, {8102, 8102}, {2010, 2010}};
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transportStatus);
        const auto answer = std::make_shared<comm::rpcapi::RpcResponse>(QvResult(c.transportStatus));
        // count = ++sent numbers this round's request, because the session keeps all the requests
        // of the test.
        std::thread stream([&, count = ++sent] {
            if (!session->waitForRequests(count)) return;
            const RpcMessagePtr request = session->requests()[count - 1].message;
            // The loop retries because the request can be recorded before invoke starts waiting. A
            // response that arrives outside a wait is refused with 2019, as
            // ResponsesOutsideAWaitAreRefused shows.
            eventually([&] { return client->receiveResponse(request, answer) == 2000; });
        });
        RpcResponsePtr response;
        EXPECT_EQ(client->invoke(callOf(20), response), c.expected);
        stream.join();
        EXPECT_EQ(response, answer);
    }
}

TEST_F(ClientFixture, AnAnswerTravelsBackFromTheGatewayOnTheClientsStream)
{
    QvContainer params;
    params.setInt32(u"answer", 42);
    // The reply carries params and a call result of 2001, which is kept apart from the transport
    // status. invoke still answers 2000, and the response reports the 2001.
    std::thread gateway = answerNext(1, [&](const comm::routing::rpc::RpcRequest& request) {
        std::shared_ptr<comm::routing::rpc::RpcReply> reply;
        comm::routing::rpc::RpcReply::fromParams(request, &params, nullptr, QvResult(2001), reply);
        return reply;
    });
    RpcResponsePtr response;
    EXPECT_EQ(client->invoke(callOf(20), response), 2000);
    gateway.join();
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->callResult().getCode(), 2001);
    QvContainer received;
    ASSERT_TRUE(response->getParams(received).succeeded());
    EXPECT_EQ(received.compare(params), 0);
    int32 state = -1;
    // After a completed call the client is back in kReady.
    client->getState(state);
    EXPECT_EQ(state, ClientAdaptor::kReady);
    EXPECT_EQ(client->getStream(), 2) << "the neighbour has stream 1";
}

TEST_F(ClientFixture, TimeoutsCancelsAndCloses)
{
    qvtest::LogCapture capture;
    RpcResponsePtr response;
    EXPECT_EQ(client->invoke(callOf(0), response), 2024) << "a timeout of 0 ends at once";
    EXPECT_EQ(client->invoke(callOf(-5), response), 2024) << "a negative timeout counts as 0";
    // Both zero-timeout calls still push their request, and the session then cancels each by its
    // number, 1 and 2.
    ASSERT_EQ(session->requests().size(), 2u);
    EXPECT_EQ(session->cancelled(), (std::vector<int32>{1, 2})) << "each request cancelled in the session";

    // Waiting for the third request makes sure the call is posted before cancel from another
    // thread ends the waiting invoke with 2028.
    std::thread canceller([&] {
        session->waitForRequests(3);
        client->cancel();
    });
    EXPECT_EQ(client->invoke(callOf(30), response), 2028);
    canceller.join();

    // close(true) during a wait ends that invoke with 2014. Every later invoke answers 2021.
    std::thread closer([&] {
        session->waitForRequests(4);
        client->close(true);
    });
    EXPECT_EQ(client->invoke(callOf(30), response), 2014);
    closer.join();
    EXPECT_EQ(client->invoke(callOf(30), response), 2021) << "closed for good";
    // The response stays null after each of these ended calls.
    EXPECT_EQ(response, nullptr);
}

TEST_F(ClientFixture, AnAnswerAfterTheCallEndedIsDropped)
{
    qvtest::LogCapture capture;
    RpcResponsePtr response;
    // The call times out first, so the reply queued afterwards finds no client registered for
    // request 1. The agent logs it and drops it.
    EXPECT_EQ(client->invoke(callOf(0), response), 2024);
    ASSERT_EQ(session->requests().size(), 1u);
    const PushedRequest pushed = session->requests()[0];
    const auto& request = static_cast<const comm::routing::rpc::RpcRequest&>(*pushed.message);
    harness.underWarden([&] {
        session->queueForEndpoint(pushed.key, std::make_shared<comm::routing::rpc::RpcReply>(request, QvResult(8000)));
    });
    // eventually gives the agent's thread time to pull the reply and log the drop.
    EXPECT_TRUE(eventually([&] {
        return capture.count(0, u"deliverResponse: no client is registered for request 1 - dropping response") == 1;
    }));
    EXPECT_EQ(response, nullptr);
}

TEST_F(ClientFixture, SizeLimitsAndASecondConcurrentInvoke)
{
    qvtest::LogCapture capture;
    RpcResponsePtr response;
    // 262144 bytes is over the soft limit of 196608, so a warning is logged once. It is not over
    // the hard limit, so the request is still posted.
    EXPECT_EQ(client->invoke(callOf(0, 200000, 62144), response), 2024) << "262144 bytes still go out";
    EXPECT_EQ(
        capture.countStartingWith(2, u"_checkLimits: request svc:proc with size 262144 is over soft-limit 196608"), 1u);
    // Exactly 196608 bytes raises no warning, because only sizes above the soft limit are
    // reported.
    EXPECT_EQ(client->invoke(callOf(0, 196608), response), 2024);
    EXPECT_EQ(capture.countStartingWith(2, u"_checkLimits: request svc:proc with size 196608"), 0u);
    // One byte over the hard limit (200000 + 62145 = 262145) is refused with 2011, and nothing is
    // pushed.
    EXPECT_EQ(client->invoke(callOf(0, 200000, 62145), response), 2011);
    EXPECT_EQ(capture.countStartingWith(
                  3, u"_checkLimits: dropping request svc:proc with size 262145 over the hard-limit 262144"),
              1u);
    EXPECT_EQ(session->requests().size(), 2u) << "nothing posted over the hard limit";

    // While the first invoke waits, a second invoke on the same client answers 2021 rather than
    // waiting. The thread then cancels the first call, which ends with 2028.
    std::thread second([&] {
        session->waitForRequests(3);
        RpcResponsePtr other;
        EXPECT_EQ(client->invoke(callOf(5), other), 2021);
        client->cancel();
    });
    EXPECT_EQ(client->invoke(callOf(30), response), 2028);
    second.join();
}

TEST_F(ClientFixture, ResponsesOutsideAWaitAreRefused)
{
    const auto response = std::make_shared<comm::rpcapi::RpcResponse>(QvResult(8000));
    // With no call waiting, even a null request's response is refused with 2019.
    EXPECT_EQ(client->receiveResponse(nullptr, response), 2019);
    // Repeating dissociate still answers 2000, and the dissociated client refuses invoke with
    // 2021.
    EXPECT_EQ(client->dissociate(), 2000);
    EXPECT_EQ(client->dissociate(), 2000);
    RpcResponsePtr out;
    EXPECT_EQ(client->invoke(callOf(1), out), 2021);
}

// The answer to a call that ended (timed out, or cancelled with the next call
// made at once) still reaches the client's stream when it was delivered before
// the agent forgot the call; the next call must not take it.
TEST_F(ClientFixture, AnAnswerToAnEndedCallIsDroppedByTheNextCall)
{
    struct Case
    {
        const char* name;
        int32 firstTimeout;
        bool cancelFirst;
        int32 firstResult;
    };
    // The first call ends either by its zero timeout (2024) or by a cancel once its request is
    // pushed (2028).
    const Case cases[] = {{"timed out", 0, false, 2024}, {"cancelled", 30, true, 2028}};
    size_t pushed = 0;
    // Each case adds one dropped response, so the expected count grows across the cases.
    int64 dropped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::LogCapture capture;
        RpcResponsePtr response;
        // count = pushed + 1 picks the first call's request. In the timed-out case the thread does
        // nothing.
        std::thread canceller([&, count = pushed + 1] {
            if (c.cancelFirst && session->waitForRequests(count)) client->cancel();
        });
        EXPECT_EQ(client->invoke(callOf(c.firstTimeout), response), c.firstResult);
        canceller.join();
        const RpcMessagePtr first = session->requests()[pushed++].message;

        const auto late = std::make_shared<comm::rpcapi::RpcResponse>(QvResult(8101));
        const auto answer = std::make_shared<comm::rpcapi::RpcResponse>(QvResult(8102));
        std::thread stream([&, count = ++pushed] {
            if (!session->waitForRequests(count)) return;
            const RpcMessagePtr second = session->requests()[count - 1].message;
            // The thread waits for kWaiting so that both responses arrive during the second call's
            // wait.
            EXPECT_TRUE(eventually([&] {
                int32 state = 0;
                client->getState(state);
                return state == ClientAdaptor::kWaiting;
            }));
            // The late response to the first request is refused and counted as dropped. Only the
            // answer to the second request ends the call, and invoke returns its 8102 unchanged.
            EXPECT_EQ(client->receiveResponse(first, late), 2019);
            EXPECT_EQ(client->receiveResponse(second, answer), 2000);
        });
        EXPECT_EQ(client->invoke(callOf(30), response), 8102);
        stream.join();
        EXPECT_EQ(response, answer);
        EXPECT_EQ(client->droppedResponses(), ++dropped);
        EXPECT_EQ(capture.countStartingWith(2, u"receiveResponse: dropping the response to request"), 1u);
    }
}
