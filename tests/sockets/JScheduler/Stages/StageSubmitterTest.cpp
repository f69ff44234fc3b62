/*
 * Tests the three stage submitters that sit between stages and the director. The simple submitter
 * hands a stage straight to the director. The ping and detect submitters put an interceptor
 * between stage and director: it passes every report on and, in addition, records a ping time or
 * writes a log line. Stages are manual stages driven by hand, and time moves only through
 * scheduler.runOnce on the fake clock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/Stages/JDetectStageSubmitter.h"
#include "sockets/JScheduler/Stages/JPingStageSubmitter.h"
#include "sockets/JScheduler/Stages/JSimpleStageSubmitter.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/sockets/JScheduler/Stages/StageTestSupport.h"
#include "tests/support/QvTestLog.h"

namespace sockets::jinet {
namespace {

using jscheduler::JScheduler;
using jscheduler::JStageDirector;
using jscheduler::test::FakeSchedulerClock;
using jscheduler::test::ManualStage;
using jscheduler::test::RecordingDirectorListener;
using Outcomes = std::vector<std::string>;

// Collects each reported pair of measurement number and elapsed milliseconds.
class RecordingPingTimes final : public IPingTimeListener
{
public:
    void onPingTime(uint32 measurement, uint64 elapsedMs) override { times.emplace_back(measurement, elapsedMs); }
    std::vector<std::pair<uint32, uint64>> times;
};

class StageSubmitterTest : public ::testing::Test
{
protected:
    StageSubmitterTest() { director.setListener(&listener); }

    // Three manual stages submitted with the descriptions.
    std::vector<std::shared_ptr<ManualStage>> submitThree(IStageSubmitter& submitter,
                                                          const std::vector<const QvChar*>& descriptions)
    {
        // Submits one stage per entry, in order, so a two-entry list yields two stages.
        std::vector<std::shared_ptr<ManualStage>> stages;
        for (const QvChar* description : descriptions) {
            stages.push_back(std::make_shared<ManualStage>());
            submitter.submit(stages.back(), description);
        }
        return stages;
    }

    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
    RecordingDirectorListener listener;
    JStageDirector director{clock->getTickClock()};
};

TEST_F(StageSubmitterTest, SimpleSubmitterAddsTheStageItself)
{
    JSimpleStageSubmitter submitter(director);
    auto stage = std::make_shared<ManualStage>();
    submitter.submit(stage, u"ignored");
    // The simple submitter makes the director itself the stage's host.
    EXPECT_EQ(static_cast<jscheduler::IStageHost*>(&director), stage->host());
    director.start(scheduler, 100);
    stage->complete();
    EXPECT_EQ(Outcomes{"success"}, listener.outcomes);
}

TEST_F(StageSubmitterTest, PingInterceptorMeasuresFromProgressToSuccess)
{
    RecordingPingTimes pingTimes;
    // The submitter reads the same clock the scheduler advances, so elapsed times follow runOnce.
    JPingStageSubmitter submitter(director, &pingTimes, clock);
    const auto stages = submitThree(submitter, {nullptr, nullptr, nullptr});

    director.start(scheduler, 5000);
    scheduler.runOnce(40);
    stages[0]->progress();
    // The budget left is 5000 - 40 - 250 = 4710; the 40 ticks before progress do not count toward
    // the ping time.
    scheduler.runOnce(250);
    // The wrapped stage asks the director through the interceptor.
    EXPECT_EQ(4710, stages[0]->host()->getRemainingMs());
    stages[0]->complete();
    ASSERT_EQ(1u, pingTimes.times.size());
    // The first measurement is numbered 1, and its time runs from progress to complete: 250 ticks,
    // not 290.
    EXPECT_EQ(std::make_pair(1u, uint64{250}), pingTimes.times[0]);

    // Without a progress report the time counts from the stage's start.
    scheduler.runOnce(30);
    stages[1]->complete();
    ASSERT_EQ(2u, pingTimes.times.size());
    // Stage 1 started when stage 0 completed, so only the 30 ticks since then count.
    EXPECT_EQ(uint64{30}, pingTimes.times[1].second);

    // Failures pass on unchanged and measure nothing.
    stages[2]->fail(QvResult(QvNetworkError::eConnectError, u"refused"));
    EXPECT_EQ(Outcomes{"failed:4002"}, listener.outcomes);
    EXPECT_EQ(std::u16string(u"refused"), std::u16string(listener.lastFailure.getMessage()));
    EXPECT_EQ(2u, pingTimes.times.size());
}

TEST_F(StageSubmitterTest, PingInterceptorPassesCancelAndTimeOutThrough)
{
    // A null ping-time listener is accepted.
    JPingStageSubmitter submitter(director, nullptr, clock);
    const auto stages = submitThree(submitter, {nullptr, nullptr});
    director.start(scheduler, 100);
    stages[0]->complete();
    // The budget runs out while stage 1 runs, and the interceptor passes the cancel on to it.
    scheduler.runOnce(100);
    EXPECT_EQ(Outcomes{"timeout"}, listener.outcomes);
    EXPECT_EQ(1, stages[1]->cancels);

    director.start(scheduler, 100);
    // In a second run, a stage's own time-out also reaches the director as a time-out.
    stages[0]->timeOut();
    EXPECT_EQ((Outcomes{"timeout", "timeout"}), listener.outcomes);
}

TEST_F(StageSubmitterTest, DetectInterceptorLogsEachStep)
{
    QvTestLog log;
    // The first argument is the target named in each log line.
    JDetectStageSubmitter submitter(u"gw.example.net:443", director);
    const auto stages = submitThree(submitter, {u"TCP", u"TLS", u"Ping"});

    director.start(scheduler, 1000);
    stages[0]->progress();
    stages[0]->complete();
    stages[1]->progress();
    stages[1]->complete();
    stages[2]->fail(QvResult(QvNetworkError::eConnectError));

    std::vector<std::u16string> lines;
    for (const QvTestLog::Record& record : log.records()) {
        // Only lines with the detect prefix are compared, and each must be logged at level 1.
        if (record.message.rfind(u"Detect: ", 0) != 0) continue;
        EXPECT_EQ(1, record.level) << std::string(record.message.begin(), record.message.end());
        lines.push_back(record.message);
    }
    // progress logs the description and target; complete appends the stage number, the total and
    // >OK<, while a failure appends >ERR<. Stage 3 reported no progress, so only its final line
    // appears.
    EXPECT_EQ((std::vector<std::u16string>{
                  u"Detect: TCP to gw.example.net:443",
                  u"Detect: TCP to gw.example.net:443 stage 1/3 >OK<",
                  u"Detect: TLS to gw.example.net:443",
                  u"Detect: TLS to gw.example.net:443 stage 2/3 >OK<",
                  u"Detect: Ping to gw.example.net:443 stage 3/3 >ERR<",
              }),
              lines);
    EXPECT_EQ(Outcomes{"failed:4002"}, listener.outcomes);
}

TEST_F(StageSubmitterTest, DetectInterceptorMarksAStageTimeOutAsError)
{
    QvTestLog log;
    // A null target leaves the text after "to" empty, hence the double space in the lines below.
    JDetectStageSubmitter submitter(nullptr, director);
    const auto stages = submitThree(submitter, {u"Proxy", u"CONNECT"});
    director.start(scheduler, 1000);
    stages[0]->complete();
    // A time-out is logged as >ERR<, like a failure.
    stages[1]->timeOut();
    EXPECT_EQ(1u, log.count(u"Detect: Proxy to  stage 1/2 >OK<"));
    EXPECT_EQ(1u, log.count(u"Detect: CONNECT to  stage 2/2 >ERR<"));
    EXPECT_EQ(Outcomes{"timeout"}, listener.outcomes);
}

TEST_F(StageSubmitterTest, DetectInterceptorWithoutDescriptionOnlyPassesReportsOn)
{
    QvTestLog log;
    JDetectStageSubmitter submitter(u"target", director);
    // A null description and an empty one both turn logging off for their stage.
    const auto stages = submitThree(submitter, {nullptr, u""});
    director.start(scheduler, 1000);
    stages[0]->progress();
    stages[0]->complete();
    // Reports still pass on: completing stage 0 started stage 1.
    EXPECT_EQ(1, stages[1]->starts);
    stages[1]->fail(QvResult(QvError::eTimeout));
    EXPECT_EQ(0u, log.count(u"Detect:"));
    EXPECT_EQ(Outcomes{"failed:2024"}, listener.outcomes);

    // The second run ends in a stage time-out, again with nothing logged.
    director.start(scheduler, 1000);
    stages[0]->timeOut();
    EXPECT_EQ(0u, log.count(u"Detect:"));
    EXPECT_EQ((Outcomes{"failed:2024", "timeout"}), listener.outcomes);
}

} // namespace
} // namespace sockets::jinet
