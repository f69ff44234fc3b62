#include "comm/rpcapi/RpcAgent.h"

#include <gtest/gtest.h>

#include <string>

#include "comm/app/service/ApplicationServicesFactory.h"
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
    int32 failure = 0;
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
    EXPECT_EQ(agent.getNeighborStatus(1, 0), 3);
    EXPECT_EQ(agent.cancelRequest(1, 1), 2000);
    EXPECT_EQ(agent.join(100), 2019);
    EXPECT_EQ(agent.getSessionId(), kSessionId);
    EXPECT_TRUE(agent.threadName().isEmpty());

    const int64 before = comm::time::nowMicroseconds();
    ASSERT_EQ(agent.start(), 2000);
    const int64 after = comm::time::nowMicroseconds();
    const std::string name = qvtest::utf8(agent.threadName());
    ASSERT_EQ(name.rfind("rpc-agent/", 0), 0u) << name;
    const int64 stamp = std::stoll(name.substr(10));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(source.parameters.sessionId, kSessionId);
    EXPECT_EQ(source.parameters.sessionKind, 1);
    ASSERT_FALSE(source.opened.expired());

    EXPECT_EQ(agent.setChannelPriority(1, 0), 2000) << "running: passed on";
    EXPECT_EQ(agent.start(), 2019) << "a second start";
    EXPECT_EQ(agent.join(100), 2024) << "the thread runs on";
    EXPECT_EQ(agent.setChannelPriority(1, 0), 2000) << "still running after the timed-out join";
    EXPECT_EQ(agent.getSessionId(), kSessionId);

    EXPECT_EQ(agent.stop(), 2000);
    EXPECT_EQ(forwardedAnswers(agent), refused) << "after stop";
    EXPECT_EQ(agent.getNeighborStatus(1, 0), 3);
    EXPECT_EQ(agent.join(-1), 2000);
    EXPECT_TRUE(source.opened.expired()) << "the session agent was shut down and the session released";
    EXPECT_EQ(forwardedAnswers(agent), refused) << "after join";
    EXPECT_EQ(agent.start(), 2019) << "no start after stop";
    EXPECT_EQ(agent.getSessionId(), kSessionId);
    EXPECT_EQ(capture.countStartingWith(3, u"start: failed"), 0u);
}

TEST(RpcAgentTest, FailedSessionLeavesTheAgentToBeStopped)
{
    qvtest::LogCapture capture;
    SessionSource source;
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
    EXPECT_EQ(config.services->tree(), nullptr) << "the services destroyed their stand-alone trees";
}

} // namespace rpc_agent_test
