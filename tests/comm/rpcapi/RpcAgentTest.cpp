/*
 * Checks RpcAgent's lifecycle and how it passes calls on to the session agent, over sessions from
 * an opener the test supplies. SessionSource records the parameters the agent opens with and keeps
 * only a weak pointer, so a test can tell when the agent has released the session. The fixture
 * starts an agent over an AnsweringSession that queues a reply for each request as it is pushed. A
 * client reaches the agent through AnswerBeforeCancel, where each cancellation waits until the
 * agent has pulled that reply, so a late answer crosses the end of its call. The last tests check
 * that a dropped client or neighbour gets no delivery afterwards.
 */
#include "comm/rpcapi/RpcAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/rpcapi/ClientAdaptor.h"
#include "comm/time/PlatformTime.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"

namespace rpc_agent_test {

using comm::rpcapi::RpcAgent;
using comm::rpcapi::RpcAgentConfig;
using comm::rpcapi::RpcAgentStats;
using comm::rpcapi::RpcSessionParameters;
using comm::session::rpc::IRpcSession;

constexpr int64 kSessionId = 59;

// Opens a recording session, or fails with the given code.
struct SessionSource
{
    // A nonzero failure is returned by the opener without opening a session, after the parameters
    // are recorded.
    int32 failure = 0;
    // Weak, so the source does not keep the session alive past the agent's release of it.
    std::weak_ptr<IRpcSession> opened;
    RpcSessionParameters parameters;

    comm::rpcapi::RpcSessionOpener opener()
    {
        return [this](const RpcSessionParameters& given, std::shared_ptr<IRpcSession>& out) {
            parameters = given;
            if (failure != 0) return failure;
            out = std::make_shared<rpcapi_testing::RecordingSession>(given.sessionId, given.sessionKind);
            opened = out;
            return 2000;
        };
    }
};

RpcAgentConfig agentConfig()
{
    RpcAgentConfig config;
    config.sessionId = kSessionId;
    config.sessionKind = 1;
    return config;
}

// The calls passed on to the session agent, each with its answer.
std::vector<int32> forwardedAnswers(RpcAgent& agent)
{
    // Ten passed-on calls with null or placeholder arguments. Whenever the agent is not running,
    // each must answer 2019.
    return {agent.associateNeighbor(nullptr), agent.associateService(nullptr), agent.dissociateNeighbor(1),
            agent.dissociateClient(1, 1),     agent.dissociateService(1),      agent.connectNeighbor(1),
            agent.disconnectNeighbor(1),      agent.setChannelPriority(1, 0),  agent.postRequest(nullptr, nullptr),
            agent.postResponse(nullptr, comm::rpcapi::RequestContext{})};
}

TEST(RpcAgentTest, LifecycleAnswersInEveryState)
{
    qvtest::LogCapture capture;
    SessionSource source;
    RpcAgent agent(agentConfig(), RpcAgentStats{}, source.opener());
    const std::vector<int32> refused(10, 2019);

    EXPECT_EQ(forwardedAnswers(agent), refused) << "before start";
    // Before start, getNeighborStatus answers 3, cancelRequest answers 2000, join is refused with
    // 2019 and the thread name is empty.
    EXPECT_EQ(agent.getNeighborStatus(1, 0), 3);
    EXPECT_EQ(agent.cancelRequest(1, 1), 2000);
    EXPECT_EQ(agent.join(100), 2019);
    EXPECT_EQ(agent.getSessionId(), kSessionId);
    EXPECT_TRUE(agent.threadName().isEmpty());

    // The thread name is rpc-agent/ followed by a microsecond clock stamp taken during start, so
    // the stamp must lie between the readings before and after.
    const int64 before = comm::time::nowMicroseconds();
    ASSERT_EQ(agent.start(), 2000);
    const int64 after = comm::time::nowMicroseconds();
    const std::string name = qvtest::utf8(agent.threadName());
    ASSERT_EQ(name.rfind("rpc-agent/", 0), 0u) << name;
    // substr(10) skips the ten characters of "rpc-agent/".
    const int64 stamp = std::stoll(name.substr(10));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(source.parameters.sessionId, kSessionId);
    EXPECT_EQ(source.parameters.sessionKind, 1);
    ASSERT_FALSE(source.opened.expired());

    EXPECT_EQ(agent.setChannelPriority(1, 0), 2000) << "running: passed on";
    EXPECT_EQ(agent.start(), 2019) << "a second start";
    // A join that runs out of time answers 2024 and leaves the agent running and passing calls on.
    EXPECT_EQ(agent.join(100), 2024) << "the thread runs on";
    EXPECT_EQ(agent.setChannelPriority(1, 0), 2000) << "still running after the timed-out join";
    EXPECT_EQ(agent.getSessionId(), kSessionId);

    EXPECT_EQ(agent.stop(), 2000);
    EXPECT_EQ(forwardedAnswers(agent), refused) << "after stop";
    EXPECT_EQ(agent.getNeighborStatus(1, 0), 3);
    // join(-1) waits without limit. Only after it returns has the session been released.
    EXPECT_EQ(agent.join(-1), 2000);
    EXPECT_TRUE(source.opened.expired()) << "the session agent was shut down and the session released";
    EXPECT_EQ(forwardedAnswers(agent), refused) << "after join";
    // A stopped agent cannot be started again.
    EXPECT_EQ(agent.start(), 2019) << "no start after stop";
    EXPECT_EQ(agent.getSessionId(), kSessionId);
    EXPECT_EQ(capture.countStartingWith(3, u"start: failed"), 0u);
}

TEST(RpcAgentTest, FailedSessionLeavesTheAgentToBeStopped)
{
    qvtest::LogCapture capture;
    SessionSource source;
    // The opener fails with 2010, which start returns after logging both failures. stop and join
    // still answer 2000 on the half-started agent.
    source.failure = 2010;
    RpcAgent agent(agentConfig(), RpcAgentStats{}, source.opener());
    EXPECT_EQ(agent.start(), 2010);
    EXPECT_EQ(capture.countStartingWith(3, u"start: failed to start the underlying session"), 1u);
    EXPECT_EQ(capture.countStartingWith(3, u"start: failed to start one or more agents"), 1u);
    EXPECT_EQ(agent.setChannelPriority(1, 0), 2019) << "no session agent";
    EXPECT_EQ(agent.stop(), 2000);
    EXPECT_EQ(agent.join(-1), 2000);
}

TEST(RpcAgentTest, ServicesOfItsOwnRunOnABoundThread)
{
    auto config = agentConfig();
    config.servicesSelector = 5;
    config.services = std::make_shared<comm::app::service::ApplicationServicesConfig>();
    config.services->ownerKey = 1;
    RpcAgentStats stats{std::make_shared<comm::app::service::ApplicationServicesStats>()};
    // The services config and stats are built by the factory before start. The agent then passes
    // the same config pointer to the opener.
    ASSERT_TRUE(comm::app::service::ApplicationServicesFactory::buildConfig(*config.services).succeeded());
    ASSERT_TRUE(comm::app::service::ApplicationServicesFactory::buildStats(*stats.services).succeeded());

    SessionSource source;
    {
        RpcAgent agent(config, stats, source.opener());
        ASSERT_EQ(agent.start(), 2000);
        EXPECT_EQ(source.parameters.config, config.services);
        EXPECT_EQ(agent.setChannelPriority(1, 0), 2000);
        EXPECT_EQ(agent.stop(), 2000);
        EXPECT_EQ(agent.join(-1), 2000);
    }
    EXPECT_TRUE(source.opened.expired());
    // Once the agent is destroyed, the services config no longer holds a tree.
    EXPECT_EQ(config.services->tree(), nullptr) << "the services destroyed their stand-alone trees";
}

// A session whose gateway answers each request as it is pushed (under the
// warden), with the transport status 8100 plus the request's id.
class AnsweringSession final : public rpcapi_testing::RecordingSession
{
public:
    using RecordingSession::RecordingSession;
    int32 pushRequest(const comm::routing::rpc::ChannelKey& key, const comm::routing::rpc::RpcMessagePtr& request,
                      const comm::session::rpc::ResendParameters& resend) override
    {
        // The request is recorded as usual, then the reply is queued at once. 8100 + id tells
        // which request a reply answers: the second request pushed gets 8102.
        const int32 code = RecordingSession::pushRequest(key, request, resend);
        const auto& sent = static_cast<const comm::routing::rpc::RpcRequest&>(*request);
        queueForEndpoint(key,
                         std::make_shared<comm::routing::rpc::RpcReply>(sent, QvResult(8100 + sent.getMessageId())));
        return code;
    }
};

// The agent's calls as a client makes them; the cancellation that ends each
// invoke first waits until the agent has pulled the gateway's answer and handed
// it to the client's stream, so the answer lands between the end of the wait
// and the agent forgetting the call.
class AnswerBeforeCancel final : public rpcapi_testing::RpcAgentStub
{
public:
    // Passes the three calls a ClientAdaptor makes on to the real agent, delaying only
    // cancelRequest.
    AnswerBeforeCancel(RpcAgent& agent, AnsweringSession& session) : _agent(agent), _session(session) {}
    int32 postRequest(comm::rpcapi::ClientAdaptor* client, const comm::rpcapi::RpcCallRequestPtr& request) override
    {
        return _agent.postRequest(client, request);
    }
    int32 cancelRequest(int32 neighbourId, int32 clientId) override
    {
        // Takes a snapshot of the pushed requests and waits until the session's pull count for the
        // last key reaches their number. By then the reply to each pushed request has been pulled.
        const auto pushed = _session.requests();
        EXPECT_TRUE(rpcapi_testing::eventually(
            [&] { return static_cast<size_t>(_session.pulls(pushed.back().key)) >= pushed.size(); }));
        return _agent.cancelRequest(neighbourId, clientId);
    }
    int32 dissociateClient(int32 neighbourId, int32 clientId) override
    {
        return _agent.dissociateClient(neighbourId, clientId);
    }

private:
    RpcAgent& _agent;
    AnsweringSession& _session;
};

// A running agent over an answering session.
class AnsweringAgentFixture : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(agent.start(), 2000); }
    // Stops and joins the agent even when the test failed.
    void TearDown() override
    {
        agent.stop();
        agent.join(-1);
    }
    static comm::rpcapi::RpcCallRequestPtr callOf(int32 timeout)
    {
        return std::make_shared<comm::rpcapi::RpcCallRequest>(u"svc", u"proc", nullptr, nullptr, timeout, 0, 0);
    }

    // Declared before agent and front, so the session is built first and destroyed last.
    std::shared_ptr<AnsweringSession> session = std::make_shared<AnsweringSession>(kSessionId, 1);
    RpcAgent agent{agentConfig(), RpcAgentStats{},
                   [this](const RpcSessionParameters&, std::shared_ptr<IRpcSession>& out) {
                       out = session;
                       return 2000;
                   }};
    AnswerBeforeCancel front{agent, *session};
};

TEST_F(AnsweringAgentFixture, AnAnswerThatCrossesTheEndOfItsCallReachesNoLaterCall)
{
    constexpr int32 kRounds = 20;
    comm::rpcapi::ClientAdaptor client(1, 1, &front);
    ASSERT_EQ(client.init(), 2000);
    for (int32 round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        comm::rpcapi::RpcResponsePtr response;
        // Round r pushes request 2r-1, which times out, then request 2r. In round 1, 8101 belongs
        // to the timed-out call and must be dropped, so the second call answers 8102.
        ASSERT_EQ(client.invoke(callOf(0), response), 2024);
        ASSERT_EQ(client.invoke(callOf(30), response), 8100 + 2 * round) << "the answer to its own request";
    }
    // Exactly one dropped response per round: the answer to that round's timed-out call.
    EXPECT_EQ(client.droppedResponses(), kRounds) << "each timed-out call's answer";
}

// Each dropped client's stream still has the answer to its timed-out call: the
// client goes only once that delivery has ended (the sanitizers see the rest).
TEST_F(AnsweringAgentFixture, AClientDroppedRightAfterItsCallTimedOutIsNotDeliveredToAfterwards)
{
    constexpr int32 kRounds = 50;
    for (int32 id = 1; id <= kRounds; ++id) {
        // Each client has a new id and is destroyed right after its zero-timeout call ends. The
        // reply to that call is pulled while the cancel waits.
        auto client = std::make_unique<comm::rpcapi::ClientAdaptor>(id, 1, &front);
        ASSERT_EQ(client->init(), 2000);
        comm::rpcapi::RpcResponsePtr response;
        ASSERT_EQ(client->invoke(callOf(0), response), 2024);
        client.reset();
    }
    // The session ends up holding no responses.
    EXPECT_EQ(session->responses().size(), 0u);
}

// Its first status delivery lasts until the session has forgotten the
// neighbour (its dissociation is under way), then still writes into the
// neighbour; running tells the test that the delivery has not ended.
class SlowStatusNeighbour final : public rpcapi_testing::TestNeighbour
{
public:
    SlowStatusNeighbour(int32 id, rpcapi_testing::RecordingSession& session, std::atomic<bool>& running)
        : TestNeighbour(id), _id(id), _session(session), _running(running)
    {
    }
    int32 handleConnectionStatus(int32 status, int32 result) override
    {
        // Only the first status delivery is slowed. exchange tests and marks it in one step, so a
        // second delivery cannot also take the slow path.
        if (_delivered.exchange(true)) return TestNeighbour::handleConnectionStatus(status, result);
        _running.store(true);
        // Holds the delivery until the session no longer lists the neighbour, so the neighbour is
        // written to while its dissociation is under way.
        rpcapi_testing::eventually([&] { return !_session.hasNeighbour(_id); });
        const int32 code = TestNeighbour::handleConnectionStatus(status, result);
        _running.store(false);
        return code;
    }

private:
    const int32 _id;
    rpcapi_testing::RecordingSession& _session;
    std::atomic<bool>& _running;
    std::atomic<bool> _delivered{false};
};

TEST_F(AnsweringAgentFixture, ANeighbourDroppedWhileItsStatusDeliveryRunsIsFreedOnlyAfterIt)
{
    std::atomic<bool> running{false};
    auto neighbour = std::make_unique<SlowStatusNeighbour>(1, *session, running);
    ASSERT_EQ(agent.associateNeighbor(neighbour.get()), 2000);
    // Associating the neighbour starts its first status delivery, and the test waits until that
    // delivery is running.
    ASSERT_TRUE(rpcapi_testing::eventually([&] { return running.load(); }));
    // dissociateNeighbor must wait for the running delivery, so running is false when it returns.
    // Only then may the neighbour be freed.
    EXPECT_EQ(agent.dissociateNeighbor(1), 2000);
    EXPECT_FALSE(running.load()) << "the dissociation returned while the delivery still ran";
    EXPECT_EQ(neighbour->statuses().size(), 1u);
    neighbour.reset();
}

} // namespace rpc_agent_test
