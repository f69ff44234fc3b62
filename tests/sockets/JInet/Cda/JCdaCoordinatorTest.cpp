/*
 * Drives JCdaCoordinator, the full detection over an address pool, against loopback gateway peers
 * from CdaFixture, and checks its log lines, finished reports and collected specs. The fixture
 * hands every dependency to the coordinator before any test calls start. ReportRecorder gathers
 * each address passed to handleCdaFinished. Tests move the fixture's scheduler with turnUntil and
 * judge progress only through log counts, the recorder, the JSpecCollector and the coordinator's
 * timeout state.
 */
#include "sockets/JInet/Cda/JCdaCoordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sockets/JInet/Address/JAddressPool.h"
#include "sockets/JInet/Cda/JManualSettings.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "tests/sockets/JInet/Cda/CdaTestSupport.h"

namespace sockets::jinet::cda_test {
namespace {

using CreatorList = JProxyDiscoveryCoordinator::SnifferCreatorList;

// Keeps reports in arrival order, so a test can check both that exactly one came and which address
// it named; a second report shows up as a size above one.
class ReportRecorder final : public ICdaListener
{
public:
    void handleCdaFinished(const std::shared_ptr<JAddress>& address) override { reports.push_back(address); }
    std::vector<std::shared_ptr<JAddress>> reports;
};

class JCdaCoordinatorTest : public CdaFixture
{
protected:
    // All setters run before any test starts the coordinator. The creator list is empty, so the
    // detection phase logs its sniffers as "(none)".
    JCdaCoordinatorTest()
    {
        cda->setListener(&recorder);
        cda->setPool(&pool);
        cda->setConfig(sources.config);
        cda->setSpecStore(store);
        cda->setPorts({port});
        cda->setResultCollector(&results);
        cda->setProtocol(protocol);
        cda->setSnifferCreators(std::make_shared<CreatorList>());
    }

    // Adds 127.0.28.x addresses with the given last bytes to the pool as one list, in order; the
    // log expectations show the passes run them in that order. The ASSERT_TRUE inside a void
    // helper returns only from the helper, not from the test.
    void addGroup(const std::vector<uint8>& lastBytes)
    {
        JAddressPool::AddressList list;
        for (uint8 last : lastBytes) list.push_back(address(last));
        ASSERT_TRUE(pool.addAddresses(list).succeeded());
    }

    // Exact and prefix counts of log lines at one level; progress lines are at level 1 and pause
    // ends at level 0.
    std::size_t lines(int level, const char16_t* text) const { return log.count(level, text); }
    std::size_t linesStartingWith(int level, const char16_t* text) const { return log.countStartingWith(level, text); }

    ReportRecorder recorder;
    JAddressPool pool;
    JSpecCollector results;
    // Uses the fixture's clock, which is ready because base classes are built before default
    // member initializers run.
    std::unique_ptr<JCdaCoordinator> cda = std::make_unique<JCdaCoordinator>(clock->getTickClock());
};

// With an empty pool, start reports synchronously: one report with an empty host name and a zero
// IPv4, no start line, and a deadline that has already expired rather than a pending timeout.
TEST_F(JCdaCoordinatorTest, APoolWithoutAddressesReportsAnEmptyAddressAtOnce)
{
    cda->start(scheduler, 180000);

    ASSERT_EQ(1u, recorder.reports.size());
    EXPECT_EQ(0u, recorder.reports[0]->getHostName().getLength());
    EXPECT_EQ(0u, recorder.reports[0]->getInitialIpv4Address());
    EXPECT_EQ(0u, linesStartingWith(1, u"Started FULL CDA"));
    EXPECT_FALSE(cda->isTimeoutPending());
    EXPECT_TRUE(cda->JTimeoutHelper::getDeadline().isExpired());
}

// Budget 40000 ms, three refusing gateways: pass one fails .1, .2 and .3, then a pause of
// kPauseMs, then pass two fails all three again; the following pause would run past the budget, so
// the run times out and reports.
TEST_F(JCdaCoordinatorTest, RefusingGatewaysArePassedOverPassAfterPassUntilTheBudgetEnds)
{
    const auto first = gateway(1, qvtest::GatewayReply::eReject);
    const auto second = gateway(2, qvtest::GatewayReply::eReject);
    const auto third = gateway(3, qvtest::GatewayReply::eReject);
    addGroup({1, 2, 3});

    cda->start(scheduler, 40000);
    EXPECT_EQ(1u, lines(1, u"Started FULL CDA, address count = 3, allotted time = 40000ms"));
    EXPECT_EQ(1u, lines(1, u"Running CDA to 127.0.28.1, time left = 40000ms"));

    ASSERT_TRUE(turnUntil([&] { return linesStartingWith(1, u"CDA to 127.0.28.3, failed") == 1; }));
    // Pause timings are measured from the moment the third failure of pass one is logged.
    const uint64 passEnded = now();
    EXPECT_EQ(1u, lines(1, u"CDA to 127.0.28.1, failed"));
    EXPECT_EQ(1u, lines(1, u"CDA to 127.0.28.2, failed"));
    EXPECT_TRUE(cda->isTimeoutPending());

    // Nothing runs during the pause.
    ASSERT_TRUE(turnUntil([&] { return now() >= passEnded + 29000; }, 50));
    EXPECT_EQ(3u, linesStartingWith(1, u"Running CDA to "));
    EXPECT_EQ(0u, lines(0, u"FULL CDA, pause finished"));

    ASSERT_TRUE(turnUntil([&] { return lines(0, u"FULL CDA, pause finished") == 1; }, 50));
    // Adding 50 allows one step of overshoot.
    EXPECT_GE(now() + 50, passEnded + JCdaCoordinator::kPauseMs);
    // The tried marks were cleared: the next pass starts at the first address again.
    EXPECT_EQ(2u, linesStartingWith(1, u"Running CDA to 127.0.28.1, time left = "));

    ASSERT_TRUE(turnUntil([&] { return lines(1, u"CDA to 127.0.28.3, failed") == 2; }));
    EXPECT_EQ(0u, lines(1, u"FULL CDA, timeout"));
    // The next pause outlasts the budget.
    ASSERT_TRUE(turnUntil([&] { return !recorder.reports.empty(); }, 50));
    EXPECT_EQ(1u, lines(1, u"FULL CDA, timeout"));
    EXPECT_EQ(1u, lines(0, u"FULL CDA, pause finished"));
    ASSERT_EQ(1u, recorder.reports.size());
    // The report names the last address tried, even though every attempt failed and no spec was
    // collected.
    EXPECT_EQ(u"127.0.28.3", std::u16string(recorder.reports[0]->toString().getText()));
    EXPECT_EQ(0u, results.count());
    // At least one connection per pass for every peer.
    for (const auto* peer : {first.get(), second.get(), third.get()}) EXPECT_GE(peer->connections().size(), 2u);

    // Nothing more comes once the run has reported.
    ASSERT_TRUE(turnUntil([&] { return now() >= passEnded + 120000; }, 1000));
    EXPECT_EQ(1u, recorder.reports.size());
}

// The refusing .1 is tried first and the accepting .4 verifies; with a one-hour budget, only that
// success can end the run.
TEST_F(JCdaCoordinatorTest, AVerifiedSpecEndsTheWholeDetectionAtOnce)
{
    const auto refusing = gateway(1, qvtest::GatewayReply::eReject);
    const auto answering = gateway(4, qvtest::GatewayReply::eAccept);
    addGroup({1, 4});

    // The wait for a better candidate (1 ms) needs the clock to move.
    cda->start(scheduler, 3600000);
    ASSERT_TRUE(turnUntil([&] { return !recorder.reports.empty(); }, 1));

    EXPECT_EQ(1u, lines(1, u"CDA to 127.0.28.1, failed"));
    EXPECT_EQ(1u, lines(1, u"CDA to 127.0.28.4, success"));
    EXPECT_EQ(1u, linesStartingWith(1, u"Connection Detection success, ellapsed time = "));
    EXPECT_FALSE(cda->isTimeoutPending());
    ASSERT_EQ(1u, recorder.reports.size());
    EXPECT_EQ(u"127.0.28.4", std::u16string(recorder.reports[0]->toString().getText()));
    ASSERT_EQ(1u, results.count());
    // The collected spec keeps the fixture's port, and its extra records a ping.
    EXPECT_EQ(port, results.getEntry(0).spec->targetPort);
    EXPECT_TRUE(results.getEntry(0).extra->ping);

    // The init-capture takes now() when the lambda is made, so the 200000 ms window counts from
    // after the report. No timeout line appears because the run ended long before its budget.
    ASSERT_TRUE(turnUntil([&, started = now()] { return now() >= started + 200000; }, 1000));
    EXPECT_EQ(1u, recorder.reports.size());
    EXPECT_EQ(0u, lines(1, u"FULL CDA, timeout"));
}

// The manual switches decide the phases of each address: the manual phase logs its
// candidates with the source "Manual", the detection phase with the sniffers' names
// ("(none)" for the empty list these runs get).
TEST_F(JCdaCoordinatorTest, ManualSettingsDecideWhichPhasesRun)
{
    // Rows pair the manual values with the expected parse. Use has an effect only when Enabled is
    // 1, where Use 2 turns the detection phase off.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char16_t*, int32>> values;
        bool enabled;
        bool useCda;
    };
    const Case cases[] = {
        {"nothing set", {}, false, true},
        {"Enabled 0", {{u"Enabled", 0}}, false, true},
        {"Use 2 without Enabled", {{u"Use", 2}}, false, true},
        {"Enabled 1, no Use", {{u"Enabled", 1}}, true, true},
        {"Enabled 1, Use 1", {{u"Enabled", 1}, {u"Use", 1}}, true, true},
        {"Enabled 1, Use 2", {{u"Enabled", 1}, {u"Use", 2}}, true, false},
    };
    const auto refusing = gateway(1, qvtest::GatewayReply::eReject);
    addGroup({1});
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Both values are deleted first, so one row's values never carry into the next.
        const std::shared_ptr<QvRegEntry> manual = sources.config->getStorageAccess().openManual();
        manual->deleteValue(u"Enabled");
        manual->deleteValue(u"Use");
        setManual(testCase.values);
        // The settings are parsed on their own to prove the table before the coordinator run
        // depends on them.
        JManualSettings settings;
        settings.setConfig(sources.config);
        settings.read();
        EXPECT_EQ(testCase.enabled, settings.isEnabled());
        EXPECT_EQ(testCase.useCda, settings.useCda());

        // The same coordinator is reused: counts are cleared per case and each run is stopped
        // before the next start.
        log.clear();
        recorder.reports.clear();
        cda->start(scheduler, 180000);
        // Stopping right after the first failure comes before any pause or timeout, which is why
        // no report is expected.
        ASSERT_TRUE(turnUntil([&] { return lines(1, u"CDA to 127.0.28.1, failed") == 1; }));
        cda->stop();
        // For "Enabled 1, Use 1" both phases log their lines; for "Enabled 1, Use 2" only the
        // manual one does.
        EXPECT_EQ(testCase.enabled ? 1u : 0u, lines(1, u"Detected 0 connections to 127.0.28.1, source: Manual"));
        EXPECT_EQ(testCase.useCda ? 1u : 0u, lines(1, u"Detected 0 connections to 127.0.28.1, source: (none)"));
        EXPECT_TRUE(recorder.reports.empty());
    }
}

} // namespace
} // namespace sockets::jinet::cda_test
