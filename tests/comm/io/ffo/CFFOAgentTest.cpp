/*
 * Tests for the FFO agent, driven through FFOAdaptor, with the agent reading a clock the test
 * controls in whole seconds. They cover the rules that refuse a proposed channel switch: a
 * back-off after each connect, a token bucket, a channel left twice soon after switching to it,
 * and a permanent give-up. They also check how a failed switch is logged by step, how the adaptor
 * behaves without an agent or with a single channel, and the statistics records sent with format
 * 1. The last test runs the monitor's proposals on another thread while the adaptor is released.
 */
#include "comm/io/ffo/CFFOAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "comm/io/ffo/FFOAdaptor.h"
#include "comm/io/ffo/FFOGroup.h"
#include "tests/comm/io/ffo/FFOTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::io::ffo {
namespace {

using test_support::InstalledRegistry;
using test_support::StatisticsRecording;

FFOServerList threeChannels()
{
    // Three entries per list give channels 0 to 2. Cutting ips to one entry leaves a single
    // channel.
    FFOServerList servers;
    servers.isps = {QvString(u"isp0"), QvString(u"isp1"), QvString(u"isp2")};
    servers.names = {QvString(u"gw0"), QvString(u"gw1"), QvString(u"gw2")};
    servers.ips = {QvString(u"127.0.60.10"), QvString(u"127.0.60.11"), QvString(u"127.0.60.12")};
    servers.ports = {443, 80};
    return servers;
}

// Builds the back-off log line for a given number of seconds left. The digits are ASCII, so
// widening each char gives the same text.
std::u16string backoffLine(int seconds)
{
    const std::string digits = std::to_string(seconds);
    return u"CFFOAgent:decide NOT changing due to recent connect. backoff for " +
           std::u16string(digits.begin(), digits.end()) + u" sec";
}

// An adaptor on channel 0 whose agent reads the test's clock (whole seconds).
class FFOAgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts on channel 0, connected at the initial clock value, so the back-off
        // after that connect applies first.
        ASSERT_EQ(adaptor.init(), QvError::eNoError);
        ASSERT_EQ(adaptor.start(), QvError::eNoError);
        ASSERT_EQ(adaptor.connected(0), QvError::eNoError);
    }
    CFFOAgent& agent() { return *adaptor.agent(); }
    // A proposed switch that then fails, leaving the agent idle.
    bool proposeAndFail(int32 channel)
    {
        // Returns whether the agent accepted the proposal. An accepted proposal is failed at once,
        // so the agent is idle again for the next one.
        agent().ffoNotify(channel);
        const bool started = agent().state() == CFFOAgent::kDecided;
        if (started) adaptor.switchFailed(QvError::eIOError, false);
        return started;
    }
    void switchTo(int32 channel)
    {
        // Proposes, starts and completes a switch, so the agent records a connect on the new
        // channel.
        agent().ffoNotify(channel);
        ASSERT_EQ(agent().state(), CFFOAgent::kDecided);
        adaptor.startSwitch();
        ASSERT_EQ(adaptor.connected(channel), QvError::eNoError);
    }

    // now is declared before adaptor, so it is set before the adaptor's clock can read it. The
    // lambda reads it on every call, so each change is seen at once.
    int64 now = 1700000000;
    FFOAdaptor adaptor{threeChannels(), FFOParams(1), [this] { return now; }};
};

TEST_F(FFOAgentTest, ASwitchDuringTheBackoffIsRefusedAndLoggedOnceAtInformationLevel)
{
    for (const bool verbose : {true, false}) {
        SCOPED_TRACE(verbose);
        adaptor.setVerbose(verbose);
        ASSERT_EQ(adaptor.connected(0), QvError::eNoError);
        qvtest::LogCapture log;
        // 59 seconds after the connect, the refusal reports one second left, so the back-off is 60
        // seconds. Each round reconnects to channel 0, which restarts it.
        now += 59;
        agent().ffoNotify(1);
        EXPECT_EQ(agent().state(), CFFOAgent::kIdle);
        EXPECT_EQ(log.count(0, backoffLine(1)), 1u);
        EXPECT_EQ(log.count(1, backoffLine(1)), verbose ? 1u : 0u);
        // A second refusal within the same back-off adds a level 0 line only when verbose, and
        // never a level 1 line.
        agent().ffoNotify(2);
        EXPECT_EQ(log.count(0, backoffLine(1)), verbose ? 2u : 1u);
        EXPECT_EQ(log.count(1, backoffLine(1)), verbose ? 1u : 0u);
        now += 1;
    }
}

TEST_F(FFOAgentTest, TheTokenBucketAllowsFourSwitchesThenOneMoreAfterTheTokenTime)
{
    // Starting 60 seconds after the connect, four proposals one second apart all pass and empty
    // the bucket.
    now += 60;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(proposeAndFail(1)) << i;
        now += 1;
    }
    const int64 lastAccepted = now - 1;
    EXPECT_EQ(agent().tokens(), 0);
    qvtest::LogCapture log;
    EXPECT_FALSE(proposeAndFail(1));
    // One second after the last accepted proposal, the log expects a token in 599 seconds, that is
    // 600 seconds after that proposal.
    EXPECT_EQ(log.countStartingWith(0, u"CFFOAgent:decide NOT changing because no tokens. expect one in 599 sec"), 1u);
    now = lastAccepted + 600;
    // At exactly 600 seconds the proposal is still refused. It passes only at 601.
    EXPECT_FALSE(proposeAndFail(2));
    now = lastAccepted + 601;
    EXPECT_TRUE(proposeAndFail(2));
    EXPECT_EQ(agent().tokens(), 0);
    now += 5000;
    EXPECT_TRUE(proposeAndFail(1));
    EXPECT_FALSE(proposeAndFail(1)); // only one token came back
}

TEST_F(FFOAgentTest, AChannelLeftTwiceSoonAfterSwitchingToItIsNeverChosenAgain)
{
    adaptor.setVerbose(true);
    for (int round = 0; round < 2; ++round) {
        now += 60;
        // Each round switches to channel 1 and returns to channel 0 after 14 seconds, which counts
        // as trouble for channel 1.
        switchTo(1);
        now += 14;
        ASSERT_EQ(adaptor.connected(0), QvError::eNoError); // left within 15 s
    }
    EXPECT_EQ(agent().channels()[1].trouble, 2);
    now += 600;
    qvtest::LogCapture log;
    // After two such rounds, channel 1 is refused for trouble even though the back-off and tokens
    // allow a switch, while channel 2 is still accepted.
    agent().ffoNotify(1);
    EXPECT_EQ(agent().state(), CFFOAgent::kIdle);
    EXPECT_EQ(log.count(0, u"CFFOAgent:_decideWhetherToSwitchIps NOT changing because of previous sesson trouble"), 1u);
    agent().ffoNotify(2);
    EXPECT_EQ(agent().state(), CFFOAgent::kDecided);
}

TEST_F(FFOAgentTest, LeavingAChannelAfterFifteenSecondsIsNoTrouble)
{
    now += 60;
    switchTo(1);
    // This sets the boundary: a stay of 14 seconds is trouble and 15 is not. The 15-second stay
    // counts as a success, and channel 0 is current again.
    now += 15;
    ASSERT_EQ(adaptor.connected(0), QvError::eNoError);
    EXPECT_EQ(agent().channels()[1].trouble, 0);
    EXPECT_EQ(agent().channels()[1].successes, 1);
    EXPECT_EQ(adaptor.getCurrentChannel(), 0);
}

TEST_F(FFOAgentTest, AWallClockStepBackCountsAsTimeElapsed)
{
    for (int round = 0; round < 2; ++round) {
        now += 60;
        switchTo(1);
        // Leaving channel 1 at a clock earlier than the switch to it is not counted as leaving
        // soon.
        now -= 300; // the clock steps back five minutes
        ASSERT_EQ(adaptor.connected(0), QvError::eNoError);
    }
    EXPECT_EQ(agent().channels()[1].trouble, 0) << "channel 1 was left minutes after the switch to it";

    // With the clock earlier than the last connect, the back-off counts as over. The same holds
    // below for the token wait.
    now -= 10;
    EXPECT_TRUE(proposeAndFail(2)) << "the back-off after the connect has passed";
    while (agent().tokens() > 0) ASSERT_TRUE(proposeAndFail(2));
    EXPECT_FALSE(proposeAndFail(2));
    now -= 10;
    EXPECT_TRUE(proposeAndFail(2)) << "the token time has passed";
}

TEST_F(FFOAgentTest, AfterGivingUpNoSwitchStarts)
{
    now += 60;
    agent().ffoNotify(1);
    adaptor.startSwitch();
    qvtest::LogCapture log;
    // A failure with true as its second argument moves the agent to kGivenUp. After that, neither
    // a long wait, nor a new proposal, nor a later connect starts a switch.
    adaptor.switchFailed(QvError::eIOError, true);
    EXPECT_EQ(agent().state(), CFFOAgent::kGivenUp);
    EXPECT_EQ(log.count(1, u"CFFOAgent::giveup - no more FFO because of MCS response"), 1u);
    now += 5000;
    agent().ffoNotify(2);
    EXPECT_EQ(agent().state(), CFFOAgent::kGivenUp);
    ASSERT_EQ(adaptor.connected(2), QvError::eNoError);
    agent().ffoNotify(1);
    EXPECT_EQ(agent().state(), CFFOAgent::kGivenUp);
}

TEST_F(FFOAgentTest, ASwitchFailureReportsTheStepByItsCode)
{
    const struct
    {
        int32 result;
        int32 step;
    } cases[] = {{12005, 1}, {12000, 1}, {12499, 1}, {QvError::eTimeout, 1},
                 {11999, 2}, {12500, 2}, {QvError::eIOError, 2}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.result);
        // Waiting 700 seconds before each case keeps the back-off and the token bucket from
        // refusing it, as the check on kDecided confirms.
        now += 700;
        agent().ffoNotify(1);
        ASSERT_EQ(agent().state(), CFFOAgent::kDecided);
        adaptor.startSwitch();
        EXPECT_TRUE(adaptor.isSwitching());
        qvtest::LogCapture log;
        adaptor.switchFailed(entry.result, false);
        const std::u16string line = entry.step == 1 ? u"CFFOAgent:switch FAILED at step 1  [from 0? to 1] "
                                                    : u"CFFOAgent:switch FAILED at step 2  [from 0? to 1] ";
        EXPECT_EQ(log.countStartingWith(3, line), 1u);
        EXPECT_FALSE(adaptor.isSwitching());
        EXPECT_EQ(agent().state(), CFFOAgent::kIdle);
    }
}

TEST_F(FFOAgentTest, AProposedSwitchWaitsForTheBackoffSinceTheCurrentChannelWasSet)
{
    now += 60;
    agent().ffoNotify(2);
    int32 channel = -1;
    // An accepted proposal is exposed through shouldReconnect and getProposedChannel. Once the
    // switch connects, the agent is idle on channel 2 and shouldReconnect answers false.
    EXPECT_TRUE(adaptor.shouldReconnect(channel));
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(adaptor.getProposedChannel(), 2);
    adaptor.startSwitch();
    ASSERT_EQ(adaptor.connected(2), QvError::eNoError);
    EXPECT_EQ(agent().currentChannel(), 2);
    EXPECT_EQ(agent().state(), CFFOAgent::kIdle);
    EXPECT_FALSE(adaptor.shouldReconnect(channel));
}

TEST(FFOAdaptorTest, WithoutAnAgentStartAndConnectedAnswerPreconditionFailed)
{
    // Before init there is no agent, so start and connected return ePreconditionFailed and
    // startSwitch starts nothing. A second init is refused the same way, and release returns the
    // adaptor to uninitialized.
    FFOAdaptor adaptor(threeChannels(), FFOParams(1));
    EXPECT_FALSE(adaptor.isInitialized());
    EXPECT_EQ(adaptor.start(), QvError::ePreconditionFailed);
    EXPECT_EQ(adaptor.connected(1), QvError::ePreconditionFailed);
    int32 channel = 0;
    EXPECT_FALSE(adaptor.shouldReconnect(channel));
    adaptor.startSwitch();
    EXPECT_FALSE(adaptor.isSwitching());
    ASSERT_EQ(adaptor.init(), QvError::eNoError);
    EXPECT_EQ(adaptor.init(), QvError::ePreconditionFailed);
    EXPECT_FALSE(adaptor.isVerbose());
    EXPECT_EQ(adaptor.getCurrentChannel(), -1);
    adaptor.release();
    EXPECT_FALSE(adaptor.isInitialized());
}

TEST(FFOAdaptorTest, WithOneChannelOrDisabledInitializeDoesNothing)
{
    FFOServerList one = threeChannels();
    one.ips.resize(1);
    const struct
    {
        FFOServerList servers;
        FFOParams params;
    } cases[] = {{one, FFOParams(1)}, {threeChannels(), FFOParams(0x100)}};
    for (const auto& entry : cases) {
        qvtest::LogCapture log;
        FFOAdaptor adaptor(entry.servers, entry.params);
        ASSERT_EQ(adaptor.init(), QvError::eNoError);
        ASSERT_EQ(adaptor.start(), QvError::eNoError);
        EXPECT_FALSE(adaptor.agent()->initialized());
        EXPECT_EQ(log.count(1, u"CFFOAgent: Initialize."), 0u);
    }
}

TEST(FFOAdaptorTest, WithoutARegistryTheAgentOnlyTracksTheCurrentChannel)
{
    qvtest::LogCapture log;
    // Without an installed registry, the agent initializes but fails to create its monitor and
    // keeps a null one. A later connect is logged as an ignored reinitialize, and channel 1 is
    // still recorded as made current once.
    FFOAdaptor adaptor(threeChannels(), FFOParams(1));
    ASSERT_EQ(adaptor.init(), QvError::eNoError);
    ASSERT_EQ(adaptor.start(), QvError::eNoError);
    EXPECT_EQ(log.count(1, u"CFFOAgent: Initialize."), 1u);
    EXPECT_EQ(log.countStartingWith(
                  3, u"CFFOAgent: Failed to create monitor for lower FFO layer [(2007) \"QvError::eNotInitialized\": "
                     u"FFO not "
                     u"initialized]"),
              1u);
    EXPECT_EQ(adaptor.agent()->monitor(), nullptr);
    ASSERT_EQ(adaptor.connected(1), QvError::eNoError);
    EXPECT_EQ(log.count(2, u"CFFOAgent: Ignoring an attempt to reinitialize"), 1u);
    EXPECT_EQ(adaptor.agent()->currentChannel(), 1);
    EXPECT_EQ(adaptor.agent()->channels()[1].madeCurrent, 1);
}

TEST(FFOAgentStatisticsTest, TheRecordsGoToTheStatisticsReceiverWithFormatOne)
{
    InstalledRegistry registry;
    StatisticsRecording recording;
    int64 now = 1700000000;
    FFOParams params(1);
    // groupSetting reaches the registry's group, and margin1 is read back from the monitor as
    // parameter 1.
    params.groupSetting = 7;
    params.margin1 = 50;
    FFOAdaptor adaptor(threeChannels(), params, [&now] { return now; });
    ASSERT_EQ(adaptor.init(), QvError::eNoError);
    adaptor.setVerbose(true);
    ASSERT_EQ(adaptor.start(), QvError::eNoError);
    ASSERT_EQ(adaptor.connected(0), QvError::eNoError);
    const auto monitor = adaptor.agent()->monitor();
    ASSERT_NE(monitor, nullptr);
    int32 margin = 0;
    ASSERT_EQ(monitor->getParameter(1, margin), QvError::eNoError);
    EXPECT_EQ(margin, 50);
    std::shared_ptr<FFOGroup> group;
    ASSERT_TRUE(registry->getGroup(threeChannels().isps, group).succeeded());
    EXPECT_EQ(group->getSetting(), 7u);
    FFORoundTrips samples;
    // Round-trip sums of 2, 1 and 3 over 10 samples feed the group before channel 1 is proposed.
    samples.samples = 10;
    samples.sums = {2.0, 1.0, 3.0};
    group->setRoundTrips(samples);

    now += 60;
    adaptor.agent()->ffoNotify(1);
    adaptor.startSwitch();
    // The connect comes 20 registry seconds after the switch starts. Together with the later 30
    // and 3 seconds, that makes 53 seconds in total: 20 on channel 0 and 33 on channel 1.
    registry.advanceSeconds(20);
    ASSERT_EQ(adaptor.connected(1), QvError::eNoError);
    EXPECT_EQ(monitor->getCurrentChannel(), 1);
    registry.randomAnswer = 3;
    registry.advanceSeconds(30); // the switch check
    registry.advanceSeconds(3);  // the report
    // The switch check and the report together send exactly one switch-performance record.
    const auto performance = recording.recordsOf(CFFOAgent::kSwitchPerformanceRecord);
    ASSERT_EQ(performance.size(), 1u);
    EXPECT_EQ(performance[0].format, 1);
    EXPECT_EQ(performance[0].values, (std::vector<int32>{0, 1, 200, 100, 200, 100, 50}));

    adaptor.logStatistics();
    const auto statistics = recording.recordsOf(CFFOAgent::kStatisticsRecord);
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0].format, 1);
    // switches, seconds best, total, active on 0..4, the current estimate, the current channel
    EXPECT_EQ(statistics[0].values, (std::vector<int32>{1, 53, 53, 20, 33, 0, 0, 0, 100, 1}));

    // Six more reports bring the count only to five in total, so four of them are recorded.
    for (int i = 0; i < 6; ++i) monitor->reportSwitch(registry.nowMicroseconds, 1, 0, {1, 2}, {3, 4});
    EXPECT_EQ(recording.recordsOf(CFFOAgent::kSwitchPerformanceRecord).size(), 5u);

    // With verbose off, logStatistics sends no further statistics record.
    adaptor.setVerbose(false);
    adaptor.logStatistics();
    EXPECT_EQ(recording.recordsOf(CFFOAgent::kStatisticsRecord).size(), 1u);
}

// The monitor proposes switches from the registry's thread while the io thread
// drives the adaptor and finally releases the agent: the agent is reached only
// while it lives.
TEST(FFOAgentThreadsTest, TheMonitorsProposalsStopReachingTheAgentOnceItIsReleased)
{
    InstalledRegistry registry;
    std::atomic<int64> now{1700000000};
    FFOAdaptor adaptor(threeChannels(), FFOParams(1), [&now] { return now.load(); });
    ASSERT_EQ(adaptor.init(), QvError::eNoError);
    ASSERT_EQ(adaptor.start(), QvError::eNoError);
    ASSERT_EQ(adaptor.connected(0), QvError::eNoError);
    const std::shared_ptr<FFOMonitor> monitor = adaptor.agent()->monitor();
    ASSERT_NE(monitor, nullptr);
    std::shared_ptr<FFOGroup> group;
    ASSERT_TRUE(registry->getGroup(threeChannels().isps, group).succeeded());
    FFORoundTrips samples;
    samples.samples = 10;
    samples.sums = {2.0, 1.0, 3.0};
    // These pair sums and a negative threshold make evaluate pick channel 1, so notifyBest has a
    // channel to propose.
    samples.pairSums = {{0, 1.0, 1.0}, {1.0, 0, 0}, {1.0, 0, 0}};
    samples.threshold = -0.5;
    group->setRoundTrips(samples);
    monitor->evaluate();
    ASSERT_EQ(monitor->bestChannel(), 1);

    // Stopped and joined also when an assertion ends the test early.
    std::jthread registryWork([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) monitor->notifyBest();
    });
    // Each round moves the clock 61 seconds, past the 60-second back-off after the last connect.
    // It then fails any switch in progress and reconnects to channel 0, while the other thread
    // keeps calling notifyBest.
    for (int i = 0; i < 200; ++i) {
        now += 61;
        adaptor.switchFailed(QvError::eIOError, false);
        ASSERT_EQ(adaptor.connected(0), QvError::eNoError);
    }
    // release happens while notifyBest is still running. The yields give that thread time to run
    // after the release, before it is stopped and joined.
    adaptor.release();
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    registryWork.request_stop();
    registryWork.join();
    EXPECT_FALSE(adaptor.isInitialized());
}

} // namespace
} // namespace comm::io::ffo
