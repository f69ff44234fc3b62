/*
 * Drives JDetectProcessor with scripted detectors on a scheduler whose clock the test advances.
 * The tests check when candidates are submitted and when detection is reported finished.
 * ScriptedGenerator makes a ScriptedDetector per request and keeps them all, so a test can pick
 * one by its unique score and make it succeed or fail on the spot. DetectRun wires the generator,
 * ScoreCollector and FinishCounter into one processor and starts it. Tests then add proxies, step
 * the scheduler with runOnce, and read the captured log, the collector's scores, the finish count
 * and the processor's timeout state.
 */
#include "sockets/JInet/Detect/JDetectProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Detect/IDetectProcessorListener.h"
#include "sockets/JInet/Detectors/JConnectDetectorBase.h"
#include "sockets/JInet/Protocol/ICandidateGenerator.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/ISpecCollector.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::JScheduler;
using jscheduler::test::FakeSchedulerClock;
using jscheduler::test::ipv4Of;

// True while a scripted detector reports its outcome.
bool g_insideDetectorCallback = false;

// A detector whose outcome the test decides; its run only counts.
class ScriptedDetector final : public JConnectDetectorBase
{
public:
    // Starting only counts, so which detectors the processor chose to start is visible through
    // runs.
    void run(IScheduler&) override { ++runs; }
    // A running detector goes back to eIdle, which tests read to see that a cancelled detector
    // stays silent. Every call is counted, running or not.
    void cancel() override
    {
        if (getState() == eRunning) setState(eIdle);
        ++cancels;
    }

    // The fall-back flag is set before the report, so the processor sees it while handling the
    // success. The global flag brackets the report, so a submission made synchronously from it
    // trips ScoreCollector.
    void succeed(bool fellBackToDirect = false)
    {
        if (fellBackToDirect) setFellBackToDirect();
        g_insideDetectorCallback = true;
        reportFound();
        g_insideDetectorCallback = false;
    }
    void fail()
    {
        g_insideDetectorCallback = true;
        reportFailed();
        g_insideDetectorCallback = false;
    }

    int runs = 0;
    int cancels = 0;
};

// Makes scripted detectors: a direct one is scored by its port value, a proxy one by
// the score the processor hands over.
class ScriptedGenerator final : public ICandidateGenerator
{
public:
    int32 getProtocolIndex() const override { return 1; }
    const QvChar* getName() const override { return u"Orlo"; }

    // The score is the port at index, so a test passes the scores it wants as the port list. at()
    // throws on an index past the list.
    std::shared_ptr<JConnectDetectorBase> createDirectDetector(bool byDnsName, bool ipv6,
                                                               const std::vector<uint32>& ports,
                                                               uint32 index) override
    {
        auto detector = std::make_shared<ScriptedDetector>();
        detector->setByDnsName(byDnsName);
        detector->setIpv6(ipv6);
        detector->setScore(FidelityScore(ports.at(index)));
        made.push_back(detector);
        return detector;
    }
    // A proxy detector keeps the score, history and proxy the processor hands over; the port list
    // is ignored.
    std::shared_ptr<JConnectDetectorBase> createProxyDetector(bool byDnsName, bool ipv6, const JProxyDef& proxy,
                                                              const FidelityScore& score,
                                                              const JDetectorsHistory& history,
                                                              const std::vector<uint32>&) override
    {
        auto detector = std::make_shared<ScriptedDetector>();
        detector->setByDnsName(byDnsName);
        detector->setIpv6(ipv6);
        detector->setScore(score);
        detector->setHistory(history);
        detector->setProxy(proxy);
        made.push_back(detector);
        return detector;
    }

    // The detector made with the score (unique in each test).
    ScriptedDetector& scored(uint32 score)
    {
        // Returns the first detector whose score matches. Throwing when none does makes the test
        // fail instead of going on.
        for (const auto& detector : made) {
            if (detector->getSpec()->score.getScore() == score) return *detector;
        }
        throw std::runtime_error("no detector with score " + std::to_string(score));
    }

    std::vector<std::shared_ptr<ScriptedDetector>> made;
};

// Keeps the scores of the submitted candidates, noting any submitted from inside a
// detector's callback.
class ScoreCollector final : public ISpecCollector
{
public:
    // Every candidate must carry extra data and arrive outside any detector callback, that is, on
    // a later scheduler turn.
    void submitSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra) override
    {
        EXPECT_FALSE(g_insideDetectorCallback) << "submitted inside a detector's callback";
        EXPECT_NE(nullptr, extra);
        scores.push_back(spec->score.getScore());
    }
    std::vector<uint32> scores;
};

class FinishCounter final : public IDetectProcessorListener
{
public:
    void detectionFinished() override { ++finished; }
    int finished = 0;
};

// One detection run on a scheduler driven by the test with a fake clock. The target
// has no host name, so each port (and each proxy) makes exactly one detector, by IPv4
// literal.
class DetectRun
{
public:
    // budgetMs goes to start. With waitForAll true the processor waits for every detector rather
    // than for a better candidate, as the tests below show.
    explicit DetectRun(const std::vector<uint32>& directScores, bool waitForAll = false, uint32 budgetMs = 60000)
    {
        processor.setCandidateGenerator(&generator);
        processor.setSpecCollector(&collector);
        processor.setListener(&listener);
        processor.setTarget(std::make_shared<JAddress>(nullptr, QvString(), ipv4Of(127, 0, 25, 1),
                                                       jscheduler::Ipv6Address{}),
                            nullptr);
        processor.setPorts(directScores);
        processor.setWaitForAll(waitForAll);
        processor.start(scheduler, budgetMs);
    }

    // An HTTP proxy of its own address, scored {score, 1}; its one detector.
    ScriptedDetector& addProxy(uint32 score)
    {
        JProxyDef proxy;
        proxy.type = eProxyHttp;
        proxy.ipv4 = ipv4Of(10, 25, static_cast<uint8>(score >> 8), static_cast<uint8>(score));
        proxy.port = 8080;
        processor.proxyAdded(proxy, FidelityScore(score), JDetectorsHistory(JDetectorsHistory::kIE, 0));
        return generator.scored(score);
    }

    std::size_t waitLines() const { return log.countStartingWith(0, u"Begin wait for better candidate for "); }

    qvtest::LogCapture log;
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
    ScriptedGenerator generator;
    ScoreCollector collector;
    FinishCounter listener;
    // Members are built in declaration order, so clock exists before the scheduler and processor
    // that use it. The processor's tick clock comes from the same fake clock, so its timeouts
    // follow runOnce.
    JDetectProcessor processor{clock->getTickClock()};
};

// Consecutive values from first: range(200, 3) gives {200, 201, 202}.
std::vector<uint32> range(uint32 first, uint32 count)
{
    std::vector<uint32> values;
    for (uint32 value = first; value < first + count; ++value) values.push_back(value);
    return values;
}

// Each case arms exactly one wait, logged and reported through getTimeoutMs. Nothing better
// pending gives 1 ms, and a better proxy before discovery ends gives 500 ms. One better pending
// proxy gives 1000 ms, three to nine give 2000 to 8000 ms, and more stay at 8000. A success that
// fell back to direct adds 5000 ms.
TEST(JDetectProcessorWait, WaitForABetterCandidateFollowsTheTable)
{
    struct Case
    {
        const char* name;
        std::vector<uint32> directs;   // scores of the direct detectors
        std::vector<uint32> proxies;   // scores of the proxy detectors
        std::vector<uint32> failed;    // detectors that fail first
        uint32 found;                  // the detector that succeeds
        bool fallback;
        bool discoveryDone;
        uint32 expectedMs;
    };
    const Case cases[] = {
        {"direct, nothing better", {300, 100}, {}, {}, 300, false, false, 1},
        {"proxy before discovery finished", {100}, {300}, {}, 300, false, false, 500},
        {"proxy after discovery finished", {100}, {300}, {}, 300, false, true, 1},
        {"failed better ones are passed over", {300, 200, 100}, {}, {300}, 200, false, false, 1},
        {"three better pending, two direct", {300, 250, 100}, {200}, {}, 100, false, false, 1500},
        {"transparent fallback", {300, 100}, {}, {}, 300, true, false, 5500},
        {"transparent fallback after discovery", {300, 100}, {}, {}, 300, true, true, 5001},
        {"one better", {100}, range(200, 1), {}, 100, false, false, 1000},
        {"three better", {100}, range(200, 3), {}, 100, false, false, 2000},
        {"four better", {100}, range(200, 4), {}, 100, false, false, 3000},
        {"five better", {100}, range(200, 5), {}, 100, false, false, 4000},
        {"six better", {100}, range(200, 6), {}, 100, false, false, 5000},
        {"seven better", {100}, range(200, 7), {}, 100, false, false, 6000},
        {"eight better (some idle)", {100}, range(200, 8), {}, 100, false, false, 7000},
        {"nine better", {100}, range(200, 9), {}, 100, false, false, 8000},
        {"twelve better", {100}, range(200, 12), {}, 100, false, false, 8000},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh run per case, so logs, detectors and timers never carry over.
        DetectRun run(testCase.directs);
        for (uint32 score : testCase.proxies) run.addProxy(score);
        if (testCase.discoveryDone) run.processor.proxyDiscoveryFinished();
        // Failed detectors settle before the success, so they no longer count as better ones
        // pending.
        for (uint32 score : testCase.failed) run.generator.scored(score).fail();

        run.generator.scored(testCase.found).succeed(testCase.fallback);

        EXPECT_EQ(1u, run.waitLines());
        EXPECT_EQ(1u, run.log.count(0, u"Begin wait for better candidate for " +
                                           std::u16string(QvString(testCase.expectedMs).getText()) + u"ms"));
        EXPECT_TRUE(run.processor.isTimeoutPending());
        EXPECT_EQ(testCase.expectedMs, run.processor.getTimeoutMs());
    }
}

TEST(JDetectProcessorWait, ABetterCandidateAppearingReArmsTheTimerFromWhenItWasArmed)
{
    DetectRun run({100});
    run.addProxy(300).succeed();
    ASSERT_EQ(1u, run.log.count(0, u"Begin wait for better candidate for 500ms"));

    // The wait was armed at 500 ms. A better proxy 200 ms later re-arms it for another 800 ms,
    // ending 1000 ms after arming, the one-better length from the table.
    run.scheduler.runOnce(200);
    run.addProxy(400);

    EXPECT_EQ(1u, run.log.count(0, u"Adjust wait for better candidate for another 800ms"));
    run.scheduler.runOnce(799);
    EXPECT_EQ(0, run.listener.finished);
    // At exactly 1000 ms the wait ends: only 300 is submitted, and 400, still running, is
    // cancelled.
    run.scheduler.runOnce(1);
    EXPECT_EQ(1, run.listener.finished);
    EXPECT_EQ(std::vector<uint32>{300}, run.collector.scores);
    // The better detector still running was cancelled and stays silent.
    EXPECT_EQ(1, run.generator.scored(400).cancels);
    EXPECT_EQ(JConnectDetectorBase::eIdle, run.generator.scored(400).getState());
}

TEST(JDetectProcessorWait, AWaitThatHasRunOutIsReArmedWithOneMillisecond)
{
    DetectRun run({100});
    run.addProxy(300).succeed();
    // One millisecond before the 500 ms wait would end, so finishing discovery re-arms it instead.
    run.scheduler.runOnce(499);
    run.processor.proxyDiscoveryFinished();
    // After discovery a lone proxy candidate is certain: 1 - 500 + 1 is not positive.
    EXPECT_EQ(1u, run.log.count(0, u"Adjust wait for better candidate for another 1ms"));
    run.scheduler.runOnce(1);
    EXPECT_EQ(1, run.listener.finished);
}

TEST(JDetectProcessorWait, WaitForAllReportsOnlyWhenDiscoveryFinishedAndEveryDetectorSettled)
{
    // Scores 100, 300 and 200 with waitForAll. Two successes, discovery and 10 s of time neither
    // arm a wait nor finish, because 200 is still running.
    DetectRun run({100, 300, 200}, true);
    run.generator.scored(100).succeed();
    run.generator.scored(300).succeed();
    run.processor.proxyDiscoveryFinished();
    run.scheduler.runOnce(10000);
    EXPECT_EQ(0u, run.waitLines());
    EXPECT_EQ(0, run.listener.finished);

    run.generator.scored(200).succeed();
    // Posted, not reported inside the callback.
    EXPECT_TRUE(run.collector.scores.empty());
    // The next scheduler turn submits all three best first and reports the finish once. A second
    // discovery report changes nothing.
    run.scheduler.runOnce(0);

    EXPECT_EQ((std::vector<uint32>{300, 200, 100}), run.collector.scores);
    EXPECT_EQ(1, run.listener.finished);
    run.processor.proxyDiscoveryFinished();
    run.scheduler.runOnce(0);
    EXPECT_EQ(1, run.listener.finished);
}

// The finish is decided (every detector settled after discovery) and its report is
// posted: a proxy that comes before the report starts no detector.
TEST(JDetectProcessorWait, AProxyAddedBetweenTheFinishAndItsReportIsIgnored)
{
    DetectRun run({300}, true);
    run.generator.scored(300).succeed();
    run.processor.proxyDiscoveryFinished();
    const std::size_t madeBefore = run.generator.made.size();

    JProxyDef proxy;
    proxy.type = eProxyHttp;
    proxy.ipv4 = ipv4Of(10, 25, 1, 244);
    proxy.port = 8080;
    // Score 500's address form is 10.25.1.244. It arrives after the finish was decided, so the
    // five 1 s turns below must start none of its detectors.
    run.processor.proxyAdded(proxy, FidelityScore(500), JDetectorsHistory(JDetectorsHistory::kIE, 0));
    for (int turn = 0; turn < 5; ++turn) run.scheduler.runOnce(1000);

    EXPECT_EQ(std::vector<uint32>{300}, run.collector.scores);
    EXPECT_EQ(1, run.listener.finished);
    int lateRuns = 0;
    for (std::size_t index = madeBefore; index < run.generator.made.size(); ++index) lateRuns += run.generator.made[index]->runs;
    EXPECT_EQ(0, lateRuns);
}

TEST(JDetectProcessorWait, WaitForAllReportsOnTheBudget)
{
    // A 1000 ms budget: nothing is reported at 999 ms. At 1000 ms the found 200 is submitted, the
    // finish reported and the still-running 300 cancelled once.
    DetectRun run({300, 200}, true, 1000);
    run.generator.scored(200).succeed();
    run.scheduler.runOnce(999);
    EXPECT_EQ(0, run.listener.finished);

    run.scheduler.runOnce(1);

    EXPECT_EQ(std::vector<uint32>{200}, run.collector.scores);
    EXPECT_EQ(1, run.listener.finished);
    EXPECT_EQ(1, run.generator.scored(300).cancels);
}

TEST(JDetectProcessorWait, StopReportsWhatWasFoundWithoutFinishing)
{
    DetectRun run({300, 200, 100});
    run.generator.scored(200).succeed();
    run.generator.scored(300).succeed();

    // stop submits the found candidates at once, best first, without reporting a finish. A success
    // after it is ignored.
    run.processor.stop();

    EXPECT_EQ((std::vector<uint32>{300, 200}), run.collector.scores);
    run.scheduler.runOnce(10000);
    run.generator.scored(100).succeed();
    run.scheduler.runOnce(0);
    EXPECT_EQ(0, run.listener.finished);
    EXPECT_EQ((std::vector<uint32>{300, 200}), run.collector.scores);
}

TEST(JDetectProcessorRoom, NineRunAtOnceInRankOrderAndAFreedSlotStartsTheNextBest)
{
    // Twelve detectors scored 100 to 111; runs lists their start counts from 111 down.
    DetectRun run(range(100, 12));
    auto runs = [&] {
        std::vector<int> started;
        for (uint32 score = 111; score >= 100; --score) started.push_back(run.generator.scored(score).runs);
        return started;
    };
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}), runs());

    // Failing 105 frees one of the nine slots, and 102, the best not yet started, takes it.
    run.generator.scored(105).fail();
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}), runs());

    // A better proxy waits for room like any other detector.
    ScriptedDetector& proxy = run.addProxy(500);
    EXPECT_EQ(0, proxy.runs);
    // When 111 fails, the proxy at 500 takes the freed slot ahead of 101.
    run.generator.scored(111).fail();
    EXPECT_EQ(1, proxy.runs);
    EXPECT_EQ(0, run.generator.scored(101).runs);
}

TEST(JDetectProcessorProxies, ASecondReportOfAKnownProxyUpdatesItsDetectors)
{
    DetectRun run({100});
    run.addProxy(300);
    JProxyDef again;
    again.type = eProxyHttp;
    again.ipv4 = ipv4Of(10, 25, 1, 44);
    again.port = 8080;
    again.host = u"proxy.test";

    run.processor.proxyAdded(again, FidelityScore(350, 2), JDetectorsHistory(JDetectorsHistory::kWpad, 0));

    // The second report makes one more detector carrying the new values, and the tracker lists it
    // first.
    ASSERT_EQ(2u, run.generator.made.size());
    const JConnectionSpec& spec = *run.generator.made[1]->getSpec();
    EXPECT_EQ(FidelityScore(350, 2), spec.score);
    EXPECT_EQ(JDetectorsHistory(JDetectorsHistory::kWpad, 0), spec.history);
    EXPECT_EQ(u"proxy.test", std::u16string(spec.proxy.host.getText()));
    EXPECT_EQ(run.generator.made[1], run.processor.getTracker().getDetectors().front());
}

} // namespace
} // namespace sockets::jinet
