/*
 * Exercises the UDP test runner made by the library's service factory, driving its scheduler by
 * hand. Each fixture holds a fake clock, a scheduler on it and a PlanOutcome sink. run() starts
 * the runner against loopback with a 30000 budget. runToOutcome turns the scheduler until the sink
 * holds its first outcome string, which tests compare with "success" or "failed:<code>". Time-outs
 * are provoked by advancing the fake clock past the budget, and a local responder records every
 * datagram it receives.
 */
#include "sockets/JInet/Sniff/JTestUdpRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/UdpPingValue.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/PlanOutcome.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jinet {
namespace {

using jscheduler::test::FakeSchedulerClock;
using jscheduler::test::PlanOutcome;

// The responder is built with the library's default ping value, copied into the responder's own
// value type.
qvtest::UdpPingValue defaultPingValue()
{
    qvtest::UdpPingValue value{};
    std::copy(kDefaultUdpPingValue.begin(), kDefaultUdpPingValue.end(), value.begin());
    return value;
}

// One runner made by the library's service factory, on a scheduler whose clock
// moves only when the test says.
class JTestUdpRunnerTest : public ::testing::Test
{
protected:
    JTestUdpRunnerTest()
    {
        // EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a
        // constructor; on failure runner stays null.
        EXPECT_EQ(JInetLibraryServiceFactory().createTestUdpRunner(config, runner).getCode(), QvError::eNoError);
    }

    // The 30000 passed below is the budget that later tests exceed by advancing the clock 30001.
    QvResult run(const std::vector<uint16>& ports, int32 mode = ITestUdpRunner::kByIpv4Address,
                 const QvString& address = u"127.0.0.1", const QvString& hostName = u"")
    {
        QvResult result;
        runner->run(result, scheduler, 30000, address, hostName, ports, mode, outcome);
        return result;
    }

    // Turns the loop without moving the clock until an outcome (10 s at most).
    std::string runToOutcome()
    {
        // The fake clock never moves here, so only this real-time deadline keeps a fault from
        // hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (outcome->outcomes().empty() && std::chrono::steady_clock::now() < deadline) scheduler.runOnce(2);
        // "none" means no outcome arrived before the deadline.
        return outcome->outcomes().empty() ? "none" : outcome->outcomes().front();
    }

    std::shared_ptr<JInetConfig> config = std::make_shared<JInetConfig>();
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    jscheduler::JScheduler scheduler{clock};
    std::shared_ptr<PlanOutcome> outcome = std::make_shared<PlanOutcome>();
    std::shared_ptr<ITestUdpRunner> runner;
};

TEST_F(JTestUdpRunnerTest, OnlyTheFirstPortIsPinged)
{
    qvtest::UdpPingResponder responder(defaultPingValue());
    // Port 80 follows the responder's port in the list; the responder must still see exactly one
    // datagram, and it must be a ping.
    ASSERT_EQ(run({responder.port(), 80}).getCode(), QvError::eNoError);
    EXPECT_EQ(runToOutcome(), "success");
    ASSERT_EQ(responder.datagrams().size(), 1u);
    EXPECT_TRUE(responder.datagrams()[0].isPing);
}

TEST_F(JTestUdpRunnerTest, BadArgumentsStartNothing)
{
    const QvResult empty = run({});
    EXPECT_EQ(empty.getCode(), QvError::eBadParameter);
    EXPECT_NE(qvtest::utf8(empty.getMessage()).find("Empty port list"), std::string::npos);
    // An address that does not parse must fail at start, just as an empty port list does.
    EXPECT_TRUE(run({5060}, ITestUdpRunner::kByIpv4Address, u"not an address").failed());
    // One scheduler turn after both rejected runs must still leave the sink empty.
    scheduler.runOnce(0);
    EXPECT_TRUE(outcome->outcomes().empty());

    std::shared_ptr<ITestUdpRunner> none;
    // A null configuration yields eNullPointer and leaves the out pointer empty.
    EXPECT_EQ(JInetLibraryServiceFactory().createTestUdpRunner(nullptr, none).getCode(), QvError::eNullPointer);
    EXPECT_EQ(none, nullptr);
}

TEST_F(JTestUdpRunnerTest, ByNameWithoutAHostNameTheConnectStageFails)
{
    qvtest::UdpPingResponder responder(defaultPingValue());
    ASSERT_EQ(run({responder.port()}, ITestUdpRunner::kByNameOverIpv6).getCode(), QvError::eNoError);
    const std::string end = runToOutcome();
    EXPECT_EQ(end.rfind("failed:", 0), 0u) << end;
    // The run must fail, but not with the time-out code 2024, and no datagram may reach the
    // responder.
    EXPECT_NE(end, "failed:2024");
    EXPECT_TRUE(responder.datagrams().empty());
}

TEST_F(JTestUdpRunnerTest, ASpentBudgetIsReportedAsTheUdpTimeout)
{
    qvtest::UdpPingResponder responder(defaultPingValue(), {.reply = qvtest::UdpPingReply::eSilent});
    ASSERT_EQ(run({responder.port()}).getCode(), QvError::eNoError);
    // This turn lets the ping go out; waiting for it ensures the send happened before the clock
    // jumps.
    scheduler.runOnce(0);
    ASSERT_TRUE(responder.waitForDatagrams(1, std::chrono::seconds(10)));
    // 30001 is one past the 30000 budget given in run().
    clock->advance(30001);
    EXPECT_EQ(runToOutcome(), "failed:2024");
    EXPECT_NE(outcome->failureText().find("UDP connect timed out"), std::string::npos) << outcome->failureText();
}

TEST_F(JTestUdpRunnerTest, ACancelledRunReportsNothing)
{
    qvtest::UdpPingResponder responder(defaultPingValue(), {.reply = qvtest::UdpPingReply::eSilent});
    ASSERT_EQ(run({responder.port()}).getCode(), QvError::eNoError);
    scheduler.runOnce(0);
    // Cancelled after the ping left and before the budget runs out; five turns past the deadline
    // give a time-out every chance to report, and none may.
    runner->cancel();
    clock->advance(30001);
    for (int turn = 0; turn < 5; ++turn) scheduler.runOnce(1);
    EXPECT_TRUE(outcome->outcomes().empty());
}

} // namespace
} // namespace sockets::jinet
