/*
 * Tests for FFOMonitor, which watches one group's channels (one per ISP) and decides when a
 * channel beats the current one. Round-trip sums fed into the group drive evaluate, which picks a
 * best channel using a margin and a score threshold. notifyBest passes that choice to the switch
 * listener. switchTo starts a check 30 s later that logs before and after estimates, and a report
 * follows after a random delay from the registry. The monitor also keeps time-based statistics,
 * bounded parameters and its group's lifetime.
 */
#include "comm/io/ffo/FFOMonitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/io/ffo/FFOCreators.h"
#include "comm/io/ffo/FFOGroup.h"
#include "tests/comm/io/ffo/FFOTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::io::ffo {
namespace {

using test_support::InstalledRegistry;

// Records each notification and each performance report. A report is stored as one row in the
// callback's argument order, so a whole report compares in one step.
class RecordingSwitchListener final : public IFFOSwitchListener
{
public:
    void ffoNotify(int32 channel) override { notified.push_back(channel); }
    void switchPerformance(int64 time, int32 oldChannel, int32 newChannel, int32 beforeOld, int32 beforeNew,
                           int32 afterOld, int32 afterNew) override
    {
        performances.push_back({time, oldChannel, newChannel, beforeOld, beforeNew, afterOld, afterNew});
    }
    std::vector<int32> notified;
    std::vector<std::vector<int64>> performances;
};

FFOServerList channels(int count)
{
    FFOServerList servers;
    for (int i = 0; i < count; ++i) {
        const char16_t digit = static_cast<char16_t>(u'0' + i);
        servers.isps.emplace_back((u"isp" + std::u16string(1, digit)).c_str());
        servers.ips.emplace_back((u"127.0.60.1" + std::u16string(1, digit)).c_str());
    }
    servers.ports = {443};
    return servers;
}

class FFOMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creating the monitor also creates its group, keyed by the ISP list. The lookup below
        // returns that group so tests can feed it round trips.
        ASSERT_TRUE(createFFOMonitor(channels(3), listener, monitor).succeeded());
        ASSERT_TRUE(registry->getGroup(channels(3).isps, group).succeeded());
    }
    // N samples; channel sums in seconds; the squared-difference sums against channel 0.
    void samples(double n, std::vector<double> sums, std::vector<double> againstFirst, double threshold)
    {
        FFORoundTrips trips;
        trips.samples = n;
        trips.sums = std::move(sums);
        trips.threshold = threshold;
        // Starts the pair matrix at zero, then mirrors againstFirst into row 0 and column 0. Only
        // pairs with channel 0 carry a spread.
        trips.pairSums.assign(trips.sums.size(), std::vector<double>(trips.sums.size(), 0));
        for (size_t i = 0; i < againstFirst.size(); ++i) trips.pairSums[i][0] = trips.pairSums[0][i] = againstFirst[i];
        group->setRoundTrips(trips);
    }

    InstalledRegistry registry;
    std::shared_ptr<RecordingSwitchListener> listener = std::make_shared<RecordingSwitchListener>();
    std::shared_ptr<FFOMonitor> monitor;
    std::shared_ptr<FFOGroup> group;
};

// Traced: (20, 20, 0.2) gives max(0.020, 0.040) = 0.040. (20, 20, 0.05) gives max(0.020, 0.010) =
// 0.020. (−50, 10, 0.2) gives min(−0.050, 0.020) = −0.050. (−10, 10, −0.5) gives min(−0.010,
// −0.050) = −0.050.
TEST(FFOMonitorMarginTest, TheMarginIsTheLargerOfAbsoluteAndRelativeOrTheSmallerWhenAbsoluteIsNegative)
{
    const struct
    {
        int32 absoluteMs;
        int32 relativePercent;
        double meanSeconds;
        double margin;
    } cases[] = {
        {20, 20, 0.200, 0.040},
        {20, 20, 0.050, 0.020},
        {-50, 10, 0.200, -0.050},
        {-10, 10, -0.500, -0.050},
        {0, 0, 0.300, 0.0},
    };
    for (const auto& entry : cases) {
        EXPECT_NEAR(FFOMonitor::margin(entry.absoluteMs, entry.relativePercent, entry.meanSeconds), entry.margin, 1e-12)
            << entry.absoluteMs << " " << entry.relativePercent << " " << entry.meanSeconds;
    }
}

TEST(FFOMonitorCreationTest, WithoutARegistryNoMonitorIsMade)
{
    std::shared_ptr<FFOMonitor> monitor;
    // With no registry, creation reports eNotInitialized and leaves the out pointer empty.
    const QvResult made = createFFOMonitor(channels(2), std::make_shared<RecordingSwitchListener>(), monitor);
    EXPECT_EQ(made.getCode(), QvError::eNotInitialized);
    EXPECT_EQ(QvString(made.getMessage()), QvString(u"FFO not initialized"));
    EXPECT_EQ(monitor, nullptr);
}

TEST_F(FFOMonitorTest, AnEmptyListenerIsRefused)
{
    std::shared_ptr<FFOMonitor> other;
    // A null listener is refused even when a registry exists.
    EXPECT_EQ(createFFOMonitor(channels(3), nullptr, other).getCode(), QvError::eNullPointer);
}

TEST_F(FFOMonitorTest, ACandidateBecomesBestOnlyWhenItsScorePassesTheThreshold)
{
    // Current channel 0 at 200 ms, channel 1 at 100 ms over 10 samples:
    // margin 40 ms, deviation sqrt(0.1), score sqrt(10) x -0.06 / sqrt(0.1) = -0.6.
    const struct
    {
        double n;
        double threshold;
        int32 best;
    } cases[] = {{10, -0.5, 1}, {10, -0.7, 0}, {1, 5.0, 0}, {0, 5.0, 0}};
    ASSERT_EQ(monitor->switchTo(0), QvError::eNoError);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.n);
        SCOPED_TRACE(entry.threshold);
        // Sums scale with n, so the means stay 200, 100 and 300 ms. Channel 2 is never better.
        samples(entry.n, {2.0 * entry.n / 10, 1.0 * entry.n / 10, 3.0 * entry.n / 10}, {0, 1.0, 1.0}, entry.threshold);
        listener->notified.clear();
        monitor->evaluate();
        EXPECT_EQ(monitor->bestChannel(), entry.best);
        // The listener hears only when the best channel differs from the current one.
        monitor->notifyBest();
        EXPECT_EQ(listener->notified, entry.best == 0 ? std::vector<int32>{} : std::vector<int32>{entry.best});
    }
}

TEST_F(FFOMonitorTest, SwitchToTheCurrentChannelChangesNothingAndAChannelOutsideTheListIsRefused)
{
    // A channel outside 0 to 2 is refused.
    EXPECT_EQ(monitor->switchTo(7), QvError::eBadParameter);
    EXPECT_EQ(monitor->switchTo(-1), QvError::eBadParameter);
    // Going from the start state to channel 1 counts no switch and starts no check timer. Asking
    // for the current channel again changes nothing.
    ASSERT_EQ(monitor->switchTo(1), QvError::eNoError);
    EXPECT_EQ(monitor->switchTo(1), QvError::eNoError);
    FFOStatistics statistics;
    monitor->getStatistics(statistics);
    EXPECT_EQ(statistics.switchCount, 0);
    EXPECT_EQ(statistics.currentChannel, 1);
    EXPECT_EQ(registry->timerCount(), 0u);
}

TEST_F(FFOMonitorTest, SetParameterAcceptsItsRangesAndTheLargestValueSetsTwenty)
{
    const struct
    {
        int32 id;
        int32 value;
        int32 result;
        int32 stored;
    } cases[] = {
        {0, -100, 2000, -100}, {0, 1000, 2000, 1000}, {0, -101, 2005, 20}, {0, 1001, 2005, 20},
        {1, -20, 2000, -20},   {1, 200, 2000, 200},   {1, -21, 2005, 20},  {1, 201, 2005, 20},
        {2, 1000, 2000, 1000}, {3, 200, 2000, 200},   {4, -100, 2000, -100}, {5, 201, 2005, 20},
        {5, 2147483647, 2000, 20}, {6, 0, 2005, 0},   {-1, 0, 2005, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.id);
        SCOPED_TRACE(entry.value);
        std::shared_ptr<FFOMonitor> fresh;
        // A fresh monitor for each case, so no earlier set leaks into the value read back.
        ASSERT_TRUE(createFFOMonitor(channels(3), listener, fresh).succeeded());
        EXPECT_EQ(fresh->setParameter(entry.id, entry.value), entry.result);
        int32 stored = 0;
        EXPECT_EQ(fresh->getParameter(entry.id, stored), entry.id >= 0 && entry.id <= 5 ? 2000 : 2005);
        EXPECT_EQ(stored, entry.stored);
    }
}

TEST_F(FFOMonitorTest, ASwitchIsCheckedThirtySecondsLaterAndReportedAfterTheRandomDelay)
{
    samples(10, {2.0, 1.0, 3.0}, {}, 0);
    // The start on channel 0 counts no switch. The ten seconds on it appear later as
    // secondsActive[0].
    ASSERT_EQ(monitor->switchTo(0), QvError::eNoError);
    registry.advanceSeconds(10);
    qvtest::LogCapture log;
    // Switching 0→2 schedules a check 30 s later. The estimates at that point are 200, 100 and 300
    // ms.
    ASSERT_EQ(monitor->switchTo(2), QvError::eNoError);
    EXPECT_EQ(log.count(1, u"FFO: switching to channel 2 (was using 0) [isp0, isp1, isp2]"), 1u);
    samples(10, {2.5, 1.0, 1.5}, {}, 0);
    // Later samples give 250, 100 and 150 ms. The random answer of 14 sets the report delay after
    // the check.
    registry.randomAnswer = 14;
    registry.advanceSeconds(29);
    EXPECT_EQ(log.count(1, u"All FFO channels:"), 0u);
    // The check fires at exactly 30 s and logs both rows of estimates.
    registry.advanceSeconds(1);
    EXPECT_EQ(log.count(1, u"All FFO channels:"), 1u);
    EXPECT_EQ(log.count(1, u" before: 200ms, 100ms, 300ms"), 1u);
    EXPECT_EQ(log.count(1, u" after:  250ms, 100ms, 150ms"), 1u);
    const int64 checked = registry.nowMicroseconds;
    registry.advanceSeconds(13);
    EXPECT_TRUE(listener->performances.empty());
    // The report comes 14 s after the check and carries the check time. It gives before[old, new]
    // as 200, 300 and after[old, new] as 250, 150.
    registry.advanceSeconds(1);
    ASSERT_EQ(listener->performances.size(), 1u);
    EXPECT_EQ(listener->performances[0], (std::vector<int64>{checked, 0, 2, 200, 300, 250, 150}));
    EXPECT_EQ(log.count(5, u"FFO Performance: switch[old=0, new=2], before[old=200ms, new=300ms], "
                           u"after[old=250ms, new=150ms]"),
              1u);

    FFOStatistics statistics;
    monitor->getStatistics(statistics);
    EXPECT_EQ(statistics.switchCount, 1);
    // 10 s on channel 0, then 30 + 14 = 44 s on channel 2, for a total of 54. The current estimate
    // is channel 2's 150 ms.
    EXPECT_EQ(statistics.secondsTotal, 54);
    EXPECT_EQ(statistics.secondsActive[0], 10);
    EXPECT_EQ(statistics.secondsActive[2], 44);
    EXPECT_EQ(statistics.currentEstimate, 150);
}

TEST_F(FFOMonitorTest, TheCheckIsDroppedWhenTheChannelChangedAgain)
{
    ASSERT_EQ(monitor->switchTo(0), QvError::eNoError);
    ASSERT_EQ(monitor->switchTo(1), QvError::eNoError);
    // Three switches at the same moment. The check scheduled for channel 1 is dropped because the
    // channel changed again before it fired.
    ASSERT_EQ(monitor->switchTo(2), QvError::eNoError);
    qvtest::LogCapture log;
    registry.advanceSeconds(30);
    EXPECT_EQ(log.count(1, u"All FFO channels:"), 1u); // only the check of channel 2
    registry.advanceSeconds(15);
    EXPECT_EQ(listener->performances.size(), 1u);
}

TEST_F(FFOMonitorTest, TheTimeTheCurrentChannelWasNotBestIsKept)
{
    ASSERT_EQ(monitor->switchTo(0), QvError::eNoError);
    // Channel 1 scores −0.6 against −0.5, so for the next 12 s channel 0 is not best.
    samples(10, {2.0, 1.0, 3.0}, {0, 1.0, 1.0}, -0.5);
    monitor->evaluate();
    monitor->notifyBest();
    registry.advanceSeconds(12);
    // Channel 0 now ties channel 1 at 100 ms and becomes best again for the last 8 s.
    samples(10, {1.0, 1.0, 3.0}, {0, 1.0, 1.0}, -0.5);
    monitor->evaluate();
    monitor->notifyBest();
    registry.advanceSeconds(8);
    FFOStatistics statistics;
    monitor->getStatistics(statistics);
    EXPECT_EQ(statistics.secondsTotal, 20);
    EXPECT_EQ(statistics.secondsCurrentIsBest, 8);
    // The reset zeroes both counters, so the next 3 s are counted from zero and all as best.
    monitor->resetStatistics();
    registry.advanceSeconds(3);
    monitor->getStatistics(statistics);
    EXPECT_EQ(statistics.secondsTotal, 3);
    EXPECT_EQ(statistics.secondsCurrentIsBest, 3);
}

TEST_F(FFOMonitorTest, TheEstimatesAreLoggedEveryTenthCallWhenVerbose)
{
    // Four samples, so the estimates are 0.8/4, 0.2/4 and 0.1/4 seconds, which is 200, 50 and 25
    // ms.
    samples(4, {0.8, 0.2, 0.1}, {}, 0);
    for (const bool verbose : {true, false}) {
        monitor->setVerbose(verbose);
        qvtest::LogCapture log;
        // Nine calls log nothing. Only every tenth call may log, and only when verbose.
        for (int i = 0; i < 9; ++i) monitor->logEstimates();
        EXPECT_TRUE(log.records().empty());
        monitor->logEstimates();
        EXPECT_EQ(log.count(0, u"FFO RTT estimates: 200ms, 50ms, 25ms"), verbose ? 1u : 0u);
    }
}

TEST_F(FFOMonitorTest, AMonitorLeavesItsGroupWhenItGoes)
{
    EXPECT_EQ(registry->groupCount(), 1u);
    // The fixture's group has only this monitor, so dropping the monitor removes the group.
    monitor.reset();
    EXPECT_EQ(registry->groupCount(), 0u);
}

TEST_F(FFOMonitorTest, TheGroupItsLastMonitorLeavesTakesItsWorkWithIt)
{
    ASSERT_EQ(monitor->switchTo(0), QvError::eNoError);
    ASSERT_EQ(monitor->switchTo(1), QvError::eNoError); // the switch check, 30 s later
    // Adds a queued reconnect to the pending switch check, so both kinds of work are tied to the
    // group.
    ASSERT_EQ(registry->queueReconnect(group, QvString(u"isp1"), QvString(u"127.0.60.11"),
                                       std::make_shared<test_support::FakeConnectionFactory>(QvString(u"127.0.60.11"))),
              QvError::eNoError);
    ASSERT_EQ(registry->timerCount(), 1u);
    const std::weak_ptr<FFOGroup> released = group;
    // Drops the test's own reference, so the weak pointer's expiry reflects only what the registry
    // holds.
    group.reset();

    // Dropping the last monitor removes the group, cancels its timer and empties its reconnect
    // queue.
    monitor.reset();
    EXPECT_EQ(registry->groupCount(), 0u);
    EXPECT_EQ(registry->timerCount(), 0u);
    EXPECT_TRUE(registry->takeReconnects().empty());
    EXPECT_TRUE(released.expired()) << "nothing of the registry holds the group";
}

} // namespace
} // namespace comm::io::ffo
