/*
 * Tests for the ORLO ping stage, run behind a LoopbackStagePlan's TCP connect to a GatewayPeer.
 * Each reply-mode case sets how the peer answers, then checks the outcome, failure texts that must
 * appear in order, and the leading bytes of the single request. Further tests check that three
 * pings share one connection, that a ping written after the send side was shut down fails as an
 * I/O error, and which reply lines parseOrloMessage accepts.
 */
#include "sockets/JInet/Connect/JOrloPingStage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Strings/QvQueryString.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/sockets/LoopbackStagePlan.h"
#include "tests/support/sockets/PlanOutcome.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::PlanOutcome;
using jscheduler::test::LoopbackStagePlan;

// Ends the sending side of the plan's socket, so that the next write fails.
class SendShutdownStage final : public JConnectorStageBase
{
public:
    SendShutdownStage() : JConnectorStageBase(JStageKind::eTls) {}

protected:
    void onSocketReady() override
    {
        // Shutting only the sending direction keeps the socket open, so the following ping stage
        // reaches its write and fails there.
        getSocket()->shutdown(platform::net::kSdSend);
        reportComplete();
    }
};

// The ping stages run behind "TCP connect" to the gateway peer.
class PingPlanFixture : public ::testing::Test
{
protected:
    // Stages run in the given order over one connection to the gateway's port.
    void runPingPlan(const qvtest::GatewayPeer& gateway, std::vector<std::shared_ptr<JConnectorStageBase>> stages)
    {
        plan.start(gateway.port(), std::move(stages));
    }

    LoopbackStagePlan plan;
    // Bound to the plan's outcome; it must be declared after plan, because members are initialised
    // in declaration order.
    PlanOutcome& outcome = plan.outcome;
};

struct ReplyModeCase
{
    const char* name;
    qvtest::GatewayReply reply;
    std::string expectedOutcome;
    // Each text must appear in the failure text, each after the previous match.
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
    // The search resumes from the previous match, so the texts must occur in the listed order.
    for (const std::string& expected : GetParam().expectedTexts) {
        position = text.find(expected, position);
        ASSERT_NE(std::string::npos, position) << expected << " in order in: " << text;
    }
    const auto records = gateway.connections();
    ASSERT_EQ(1u, records.size());
    // The request's leading bytes must equal kGatewayPingRequest.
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
    // The manager's kinds are read on the loop thread.
    plan.loop.runOnLoop([&](IScheduler&) { EXPECT_EQ(1u | 0x10000u, plan.manager->getKinds()); });
}

TEST_F(JOrloPingStageTest, FailedRequestWriteIsAnIoError)
{
    qvtest::GatewayPeer gateway;

    runPingPlan(gateway, {std::make_shared<SendShutdownStage>(), std::make_shared<JOrloPingStage>()});

    // The SendShutdownStage completes first, so the ping's write hits the closed send side.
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
    // Leading and repeated whitespace and trailing tokens are accepted. A missing third token, an
    // empty line, lowercase "orlo" and "HTTP/1.1" are rejected.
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
        // 2000 is expected for well-formed lines and 2025 otherwise; each well-formed line must
        // also leave response=0 in the query.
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
