#include "sockets/JInet/Connect/JOrloPingStage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Strings/QvQueryString.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/sockets/PlanOutcome.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::JStageDirector;
using jscheduler::test::ipv4Of;
using jscheduler::test::PlanOutcome;
using jscheduler::test::SchedulerLoopThread;

// Ends the sending side of the plan's socket, so that the next write fails.
class SendShutdownStage final : public JConnectorStageBase
{
public:
    SendShutdownStage() : JConnectorStageBase(JStageKind::eTls) {}

protected:
    void onSocketReady() override
    {
        getSocket()->shutdown(platform::net::kSdSend);
        reportComplete();
    }
};

// A plan "TCP connect to the gateway peer" followed by the given stages.
class PingPlanFixture : public ::testing::Test
{
protected:
    void runPingPlan(const qvtest::GatewayPeer& gateway, std::vector<std::shared_ptr<JConnectorStageBase>> stages)
    {
        auto address = std::make_shared<JAddress>(nullptr, QvString(), ipv4Of(127, 0, 0, 1),
                                                  jscheduler::Ipv6Address{});
        auto connect = std::make_shared<JDirectConnectorStage>(false, false, true);
        connect->setTarget(address, gateway.port());
        stages.insert(stages.begin(), connect);
        director.setListener(&outcome);
        for (const auto& stage : stages) {
            stage->setConnectManager(manager);
            director.addStage(stage);
        }
        loop.runOnLoop([&](IScheduler& scheduler) { director.start(scheduler, 60000); });
    }

    std::shared_ptr<JSocketConnectManager> manager =
        std::make_shared<JSocketConnectManager>(std::make_shared<JTcpSocketCreator>(false, nullptr));
    PlanOutcome outcome;
    JStageDirector director;
    SchedulerLoopThread loop{u"PingStage"};
};

struct ReplyModeCase
{
    const char* name;
    qvtest::GatewayReply reply;
    std::string expectedOutcome;
    std::vector<std::string> expectedTexts;
};

class JOrloPingStageReplyModes : public PingPlanFixture, public ::testing::WithParamInterface<ReplyModeCase>
{
};

TEST_P(JOrloPingStageReplyModes, OutcomeFollowsTheGatewaysReply)
{
    qvtest::GatewayPeerOptions options;
    options.reply = GetParam().reply;
    qvtest::GatewayPeer gateway(options);

    runPingPlan(gateway, {std::make_shared<JOrloPingStage>()});

    ASSERT_EQ(GetParam().expectedOutcome, outcome.waitForOutcome()) << outcome.failureText();
    const std::string text = outcome.failureText();
    std::size_t position = 0;
    for (const std::string& expected : GetParam().expectedTexts) {
        position = text.find(expected, position);
        ASSERT_NE(std::string::npos, position) << expected << " in order in: " << text;
    }
    const auto records = gateway.connections();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(std::string(qvtest::kGatewayPingRequest), records[0].firstBytes.substr(0, 39));
}

INSTANTIATE_TEST_SUITE_P(
    GatewayPeer, JOrloPingStageReplyModes,
    ::testing::Values(
        ReplyModeCase{"Accept", qvtest::GatewayReply::eAccept, "success", {}},
        ReplyModeCase{"TabsAndTrailingText", qvtest::GatewayReply::eTabsAndTrailingText, "success", {}},
        ReplyModeCase{"SplitWrites", qvtest::GatewayReply::eSplitWrites, "success", {}},
        ReplyModeCase{"Reject", qvtest::GatewayReply::eReject, "failed:2025", {"ORLO ping rejected"}},
        ReplyModeCase{"EmptyResponse", qvtest::GatewayReply::eEmptyResponse, "failed:2025", {"ORLO ping rejected"}},
        ReplyModeCase{"TwoTokens",
                      qvtest::GatewayReply::eTwoTokens,
                      "failed:2025",
                      {"Malformed ORLO message", "Failed to parse ORLO ping response"}},
        ReplyModeCase{"CloseAfterReplyLine", qvtest::GatewayReply::eCloseAfterReplyLine, "failed:2014", {}}),
    [](const ::testing::TestParamInfo<ReplyModeCase>& info) { return std::string(info.param.name); });

class JOrloPingStageTest : public PingPlanFixture
{
};

TEST_F(JOrloPingStageTest, ThreePingsRunOverOneConnection)
{
    qvtest::GatewayPeer gateway;

    runPingPlan(gateway, {std::make_shared<JOrloPingStage>(), std::make_shared<JOrloPingStage>(),
                          std::make_shared<JOrloPingStage>()});

    ASSERT_EQ("success", outcome.waitForOutcome()) << outcome.failureText();
    const auto records = gateway.connections();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(3, records[0].pingsAnswered);
    loop.runOnLoop([&](IScheduler&) { EXPECT_EQ(1u | 0x10000u, manager->getKinds()); });
}

TEST_F(JOrloPingStageTest, FailedRequestWriteIsAnIoError)
{
    qvtest::GatewayPeer gateway;

    runPingPlan(gateway, {std::make_shared<SendShutdownStage>(), std::make_shared<JOrloPingStage>()});

    ASSERT_EQ("failed:2010", outcome.waitForOutcome());
    EXPECT_NE(std::string::npos, outcome.failureText().find("Failed to send ORLO ping, code=")) << outcome.failureText();
}

TEST(JOrloPingStageParse, ReplyLineTokens)
{
    struct Case
    {
        const char* line;
        bool wellFormed;
    };
    const Case cases[] = {
        {"ORLO response=0 HTTP/1.0", true},
        {" \t ORLO  response=0\tHTTP/1.0", true},
        {"ORLO response=0 HTTP/1.0 and more", true},
        {"ORLO response=0", false},
        {"", false},
        {"orlo response=0 HTTP/1.0", false},
        {"ORLO response=0 HTTP/1.1", false},
    };
    for (const Case& testCase : cases) {
        QvQueryString query;
        const QvResult parsed = JOrloPingStage::parseOrloMessage(testCase.line, query);
        EXPECT_EQ(testCase.wellFormed ? 2000 : 2025, parsed.getCode()) << testCase.line;
        if (testCase.wellFormed) {
            QvString response;
            EXPECT_TRUE(query.getValue(QvString(u"response"), response).succeeded()) << testCase.line;
            EXPECT_TRUE(response == QvString(u"0")) << testCase.line;
        }
    }
}

} // namespace
} // namespace sockets::jinet
