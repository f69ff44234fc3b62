/*
 * Tests the UDP ping stage against a UdpPingResponder on loopback, along with its product default
 * ping value and its static answer check. UdpPingPlan chains a direct connector stage aimed at the
 * responder's port and a JUdpConnectorStage under a JStageDirector with a time budget. The
 * scheduler runs on a fake clock that the test turns itself: runToOutcome turns the loop in real
 * time without moving the clock, and tick moves the clock one stage tick and turns the loop once,
 * so retries and the budget are counted in ticks. judgeAnswer is checked directly on byte strings,
 * without sockets.
 */
#include "sockets/JInet/Connect/JUdpConnectorStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JUdpSocketCreator.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"
#include "tests/support/LogCapture.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/PlanOutcome.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::udptest {
namespace {

using jscheduler::JScheduler;
using jscheduler::JStageDirector;
using jscheduler::test::FakeSchedulerClock;
using jscheduler::test::ipv4Of;
using jscheduler::test::PlanOutcome;

// Mixes a zero byte, 0x7f, 0x80 and 0xff with text, so a value treated as a C string or as signed
// characters would show in the results.
const UdpPingValue kTestValue = {0x00, 0x01, 0x7f, 0x80, 0xff, 'q', 'v', 't', 'e', 's', 't', 0x00};

// Copies into the responder's own array type; the copy assumes that type holds at least as many
// bytes as UdpPingValue.
qvtest::UdpPingValue responderValue(const UdpPingValue& value)
{
    qvtest::UdpPingValue copy{};
    std::copy(value.begin(), value.end(), copy.begin());
    return copy;
}

// "UDP connect" to the responder's port, then the UDP ping stage, run by a stage
// director on a scheduler that the test turns on its own thread, with a clock the
// test moves.
class UdpPingPlan
{
public:
    void start(uint16 port, uint32 budgetMs, const UdpPingValue& value = kTestValue)
    {
        auto connect = std::make_shared<JDirectConnectorStage>(false, false, true);
        connect->setTarget(std::make_shared<JAddress>(nullptr, QvString(), ipv4Of(127, 0, 0, 1),
                                                      jscheduler::Ipv6Address{}),
                           port);
        auto ping = std::make_shared<JUdpConnectorStage>(value);
        for (const std::shared_ptr<JConnectorStageBase>& stage : {std::static_pointer_cast<JConnectorStageBase>(connect),
                                                                   std::static_pointer_cast<JConnectorStageBase>(ping)}) {
            // Both stages share one manager, so getKinds reflects both of them.
            stage->setConnectManager(manager);
            director.addStage(stage);
        }
        director.setListener(&outcome);
        // The budget, 30000 ms in these tests, bounds the whole plan; running out of it is
        // reported as "timeout".
        director.start(scheduler, budgetMs);
    }

    // Turns the loop without moving the clock until an outcome (10 s at most).
    std::string runToOutcome()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (outcome.outcomes().empty() && std::chrono::steady_clock::now() < deadline) scheduler.runOnce(2);
        return outcome.outcomes().empty() ? "none" : outcome.outcomes().front();
    }

    // Moves the clock by one tick and turns the loop once.
    void tick()
    {
        clock->advance(JUdpConnectorStage::kTickMs);
        // Turns once without waiting, so timers that became due with the new time fire.
        scheduler.runOnce(0);
    }

    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
    PlanOutcome outcome;
    JStageDirector director;
    std::shared_ptr<JSocketConnectManager> manager =
        std::make_shared<JSocketConnectManager>(std::make_shared<JUdpSocketCreator>(nullptr));
};

TEST(JUdpConnectorStage, TheResponderAnswerDecidesTheStage)
{
    struct Case
    {
        const char* name;
        qvtest::UdpPingReply reply;
        std::string outcome;
        std::string text;
    };
    const Case cases[] = {
        {"pong", qvtest::UdpPingReply::eEcho, "success", ""},
        {"other tail", qvtest::UdpPingReply::eWrongTail, "failed:4002", "Received invalid UDP pong reply"},
        {"8 bytes", qvtest::UdpPingReply::eShortAnswer, "failed:4002", "Incomplete UDP pong message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::UdpPingResponder responder(responderValue(kTestValue), {.reply = c.reply});
        UdpPingPlan plan;
        // Counts the stage's log lines during this case only.
        qvtest::LogCapture capture;

        plan.start(responder.port(), 30000);

        ASSERT_EQ(c.outcome, plan.runToOutcome());
        EXPECT_NE(std::string::npos, plan.outcome.failureText().find(c.text)) << plan.outcome.failureText();
        EXPECT_EQ(1u, capture.count(0, u"Using binary UDP ping"));
        // Exactly one datagram in every case: an answer ends the stage whether it passes or fails,
        // so no second ping goes out.
        EXPECT_EQ(1u, responder.datagrams().size());
        EXPECT_TRUE(responder.datagrams().at(0).isPing);
        EXPECT_EQ(32u | 1u, plan.manager->getKinds());
    }
}

TEST(JUdpConnectorStage, WithoutAnswerPingsGoOutAtZeroThreeNineAndTwentyOneSecondsUntilTheBudgetEnds)
{
    qvtest::UdpPingResponder responder(responderValue(kTestValue), {.reply = qvtest::UdpPingReply::eSilent});
    UdpPingPlan plan;
    plan.start(responder.port(), 30000);
    // The first turn sends the ping of second zero.
    plan.scheduler.runOnce(0);
    ASSERT_TRUE(responder.waitForDatagrams(1, std::chrono::seconds(10)));

    // Datagrams on loopback arrive in order: once the expected ping is in, an
    // unexpected earlier one would have been counted too.
    std::vector<int> pingSeconds{0};
    // One tick per second: pings go out at 3, 9 and 21 seconds, gaps of 3, 6 and 12, and the count
    // is checked after every tick, so an extra ping would fail at once.
    for (int second = 1; second < 30; ++second) {
        plan.tick();
        if (second == 3 || second == 9 || second == 21) {
            pingSeconds.push_back(second);
            ASSERT_TRUE(responder.waitForDatagrams(pingSeconds.size(), std::chrono::seconds(10))) << second;
        }
        ASSERT_EQ(pingSeconds.size(), responder.datagrams().size()) << "at " << second << " s";
    }
    EXPECT_TRUE(plan.outcome.outcomes().empty());
    // The thirtieth tick reaches the 30000 ms budget, and the director reports a timeout.
    plan.tick();
    EXPECT_EQ(std::vector<std::string>{"timeout"}, plan.outcome.outcomes());

    // Nothing of the stage outlives its outcome.
    for (int second = 31; second < 50; ++second) plan.tick();
    EXPECT_EQ(4u, responder.datagrams().size());
    for (const qvtest::UdpDatagramRecord& datagram : responder.datagrams()) EXPECT_TRUE(datagram.isPing);
}

TEST(JUdpConnectorStage, TheProductsPingValueIsTheDocumentedDefaultUnlessSet)
{
    const JInetProductConfig unset(1, 0, u"Software/Test", u"", u"", false, false);
    EXPECT_EQ(kDefaultUdpPingValue, unset.getUdpPingValue());
    // The default value is the 12 bytes of "JINET-UDP-01".
    EXPECT_EQ(std::string("JINET-UDP-01"), std::string(kDefaultUdpPingValue.begin(), kDefaultUdpPingValue.end()));
    const JInetProductConfig set(1, 0, u"Software/Test", u"", u"", false, false, kTestValue);
    EXPECT_EQ(kTestValue, set.getUdpPingValue());
}

TEST(JUdpConnectorStage, AnswersAreJudgedByLengthAndBytes)
{
    const std::string pong = qvtest::udpPong(responderValue(kTestValue));
    struct Case
    {
        std::string answer;
        std::string text;
    };
    // Length is checked before content: any answer shorter than the pong is incomplete, a longer
    // one is invalid, and a pong-length answer whose bytes differ, such as the echoed ping or one
    // with a new first four bytes, is invalid.
    const Case cases[] = {
        {pong, ""},
        {pong.substr(0, 15), "Incomplete UDP pong message"},
        {"", "Incomplete UDP pong message"},
        {pong + "x", "Received invalid UDP pong reply"},
        {qvtest::udpPing(responderValue(kTestValue)), "Received invalid UDP pong reply"},
        {"pong" + pong.substr(4), "Received invalid UDP pong reply"},
    };
    for (const Case& c : cases) {
        // Judged from the bytes and the expected value alone; failures carry eConnectError and a
        // message naming the reason.
        const QvResult judged = JUdpConnectorStage::judgeAnswer(reinterpret_cast<const uint8*>(c.answer.data()),
                                                                static_cast<uint32>(c.answer.size()), kTestValue);
        if (c.text.empty()) {
            EXPECT_EQ(QvError::eNoError, judged.getCode());
        } else {
            EXPECT_EQ(QvNetworkError::eConnectError, judged.getCode()) << c.text;
            EXPECT_NE(std::string::npos, qvtest::utf8(judged.getMessage()).find(c.text));
        }
    }
}

} // namespace
} // namespace sockets::jinet::udptest
