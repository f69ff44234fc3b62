/*
 * Drives JProxyDiscoveryCoordinator through whole runs on a JScheduler with a fake clock, feeding
 * it scripted or fixture-backed sniffer creators and an injected name lookup, and checks what
 * lands in a JProxyCollector. run() installs a creator list, starts the coordinator with a time
 * budget and steps the scheduler until the FinishCounter listener counts one more finish. The
 * tests cover one lookup per endpoint, merging of an address text with a name, and names that
 * fail, time out or are cancelled and are looked up again later. They also cover source names and
 * a full discovery over browser and stored sources, whose script addresses go to a recording
 * script collector.
 */
#include "sockets/JInet/Sniff/JProxyDiscoveryCoordinator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sockets/JInet/Sniff/IProxySnifferCreator.h"
#include "sockets/JInet/Sniff/JDirectProxySniffer.h"
#include "sockets/JInet/Sniff/JProxyCollector.h"
#include "sockets/JInet/Sniff/JProxyResolver.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::sniff_test {
namespace discovery_coordinator_test {

using jscheduler::JScheduler;
using jscheduler::test::FakeSchedulerClock;
using jscheduler::test::InjectedNameLookup;
using jscheduler::test::ipv4Of;

// The source bits fill the history's first word; the second word is always 0.
ProxyReport report(JProxyType type, const QvChar* host, uint16 port, uint32 score, uint32 bits)
{
    return {JProxyEndpoint(type, host, port), FidelityScore(score), JDetectorsHistory(bits, 0)};
}

using CreatorList = JProxyDiscoveryCoordinator::SnifferCreatorList;

class JProxyDiscoveryCoordinatorTest : public ::testing::Test
{
protected:
    JProxyDiscoveryCoordinatorTest()
    {
        // The coordinator is handed raw pointers to listener and collector; coordinator is
        // declared last, so it is destroyed before both.
        coordinator.setListener(&listener);
        coordinator.setProxyCollector(&collector);
    }

    // One run over the creators; true when it ended within the test's patience.
    bool run(std::shared_ptr<const CreatorList> creators, uint32 budgetMs = 3600000)
    {
        // Counting from the current total lets one fixture run several times, each run waiting
        // only for its own finish.
        const int before = listener.finished;
        coordinator.setSnifferCreators(std::move(creators));
        coordinator.start(scheduler, budgetMs);
        return runUntil(scheduler, [&] { return listener.finished > before; });
    }

    std::shared_ptr<const CreatorList> creators(std::vector<std::vector<ProxyReport>> perSniffer)
    {
        // One ScriptedCreator per inner list, each reporting that list's reports; all share the
        // name Scripted.
        auto list = std::make_shared<CreatorList>();
        for (auto& reports : perSniffer)
            list->push_back(std::make_shared<ScriptedCreator>(u"Scripted", std::move(reports)));
        return list;
    }

    InjectedNameLookup lookup;
    // The clock is shared with the scheduler so a test can move time forward by hand, as the
    // budget test does.
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
    FinishCounter listener;
    JProxyCollector collector;
    JProxyDiscoveryCoordinator coordinator;
};

TEST_F(JProxyDiscoveryCoordinatorTest, OneEndpointFromTwoSniffersIsLookedUpOnceAndMerged)
{
    // The name resolves to one IPv4 address, and each of the two sniffers reports it once.
    lookup.addName("proxy.test", {ipv4Of(127, 0, 0, 7)}, {});
    ASSERT_TRUE(run(creators({{report(eProxyHttp, u"proxy.test", 8080, 80, JDetectorsHistory::kRegistry)},
                              {report(eProxyHttp, u"proxy.test", 8080, 100, JDetectorsHistory::kIE)}})));
    // Both reports are of one endpoint, so the name is looked up only once, yet both reports reach
    // the collector.
    EXPECT_EQ(lookup.started(), 1);
    EXPECT_EQ(listener.finished, 1);
    ASSERT_EQ(collector.getEntries().size(), 1u);
    const auto& [proxy, entry] = *collector.getEntries().begin();
    EXPECT_EQ(qvtest::utf8(proxy.host), "proxy.test");
    // The entry carries the address the lookup gave, with the name kept as host.
    EXPECT_EQ(proxy.ipv4, ipv4Of(127, 0, 0, 7));
    // Scores 80 and 100 merge to 100 with two hits, and the first history word holds both source
    // bits.
    EXPECT_EQ(entry.score, FidelityScore(100, 2));
    EXPECT_EQ(entry.history, JDetectorsHistory(JDetectorsHistory::kIE | JDetectorsHistory::kRegistry, 0));
}

TEST_F(JProxyDiscoveryCoordinatorTest, AnAddressTextThenANameOfItMergeIntoTheNamedEntry)
{
    lookup.addName("named.test", {ipv4Of(127, 0, 0, 21)}, {});
    // The address text answers at once, the name later: the address comes first.
    ASSERT_TRUE(run(creators({{report(eProxyHttp, u"127.0.0.21", 8080, 80, JDetectorsHistory::kRegistry)},
                              {report(eProxyHttp, u"named.test", 8080, 100, JDetectorsHistory::kIE)}})));
    ASSERT_EQ(collector.getEntries().size(), 1u);
    const auto& [proxy, entry] = *collector.getEntries().begin();
    // The entry first made from the address text now has the name as its host, following the
    // collector's rule that an address-only entry takes in a named report.
    EXPECT_EQ(qvtest::utf8(proxy.host), "named.test");
    EXPECT_EQ(entry.score, FidelityScore(100, 2));

    // A name first, its address text in a later run: two entries.
    JProxyCollector other;
    // A fresh collector on the same coordinator, so the first half's entries don't count.
    coordinator.setProxyCollector(&other);
    lookup.addName("second.test", {ipv4Of(127, 0, 0, 22)}, {});
    ASSERT_TRUE(run(creators({{report(eProxyHttp, u"second.test", 8080, 100, JDetectorsHistory::kIE)}})));
    // The named entry already exists and an address-only report does not match it, so it makes its
    // own entry.
    ASSERT_TRUE(run(creators({{report(eProxyHttp, u"127.0.0.22", 8080, 80, JDetectorsHistory::kRegistry)}})));
    EXPECT_EQ(other.getEntries().size(), 2u);
}

TEST_F(JProxyDiscoveryCoordinatorTest, ANameThatDoesNotResolveReachesNothing)
{
    ASSERT_TRUE(run(creators({{report(eProxyHttp, u"nowhere.test", 8080, 100, JDetectorsHistory::kIE),
                               report(eProxyHttp, u"nowhere.test", 8080, 80, JDetectorsHistory::kRegistry)}})));
    // No address was found, so neither report reaches the collector and the resolver keeps no
    // endpoint for the name.
    EXPECT_TRUE(collector.getEntries().empty());
    EXPECT_EQ(coordinator.getResolver()->getEndpointCount(), 0u);
}

TEST_F(JProxyDiscoveryCoordinatorTest, ALaterRunLooksAFailedNameUpAgainAndKeepsResolvedOnes)
{
    // The same list serves both runs; late.test is unknown to the lookup during the first.
    const auto list = creators({{report(eProxyHttp, u"late.test", 3128, 100, JDetectorsHistory::kIE),
                                 report(eProxyHttp, u"early.test", 3128, 100, JDetectorsHistory::kIE)}});
    lookup.addName("early.test", {ipv4Of(127, 0, 0, 30)}, {});
    ASSERT_TRUE(run(list));
    EXPECT_EQ(collector.getEntries().size(), 1u);
    // Both names were looked up in the first run, even though only one answered.
    EXPECT_EQ(lookup.started(), 2);

    lookup.addName("late.test", {ipv4Of(127, 0, 0, 31)}, {});
    ASSERT_TRUE(run(list));
    // late.test now resolves, giving its own entry beside early.test's.
    EXPECT_EQ(collector.getEntries().size(), 2u);
    // Only the failed name was looked up again; the resolved one answered from its result.
    EXPECT_EQ(lookup.started(), 3);
    // early.test reached the collector in both runs and so has two hits; late.test reached it only
    // in the second.
    for (const auto& [proxy, entry] : collector.getEntries())
        EXPECT_EQ(entry.score.getHits(), qvtest::utf8(proxy.host) == "early.test" ? 2u : 1u);
}

TEST_F(JProxyDiscoveryCoordinatorTest, ALookupCutByTheBudgetIsTriedAgainNextRun)
{
    lookup.addName("slow.test", {ipv4Of(127, 0, 0, 40)}, {});
    // Held lookups stay pending until releaseAll, so this run can only end through its budget.
    lookup.holdLookups();
    const auto list = creators({{report(eProxySocks, u"slow.test", 1080, 95, JDetectorsHistory::kIE)}});
    coordinator.setSnifferCreators(list);
    coordinator.start(scheduler, 1000);
    // Waiting for the lookup to start before advancing makes the time pass while it is pending.
    ASSERT_TRUE(lookup.waitForStarted(1));
    // 1001 ms is just past the 1000 ms budget, which ends the run with the lookup still open.
    clock->advance(1001);
    ASSERT_TRUE(runUntil(scheduler, [&] { return listener.finished == 1; }));
    // A lookup cut off by the budget reports nothing.
    EXPECT_TRUE(collector.getEntries().empty());

    lookup.releaseAll();
    ASSERT_TRUE(run(list));
    EXPECT_EQ(listener.finished, 2);
    ASSERT_EQ(collector.getEntries().size(), 1u);
    // The SOCKS type survives the resolve into the collector's key.
    EXPECT_EQ(collector.getEntries().begin()->first.type, eProxySocks);
}

TEST_F(JProxyDiscoveryCoordinatorTest, ACancelledLookupIsTriedAgainNextRunAndTheListenerIsNotTold)
{
    lookup.addName("cancelled.test", {ipv4Of(127, 0, 0, 41)}, {});
    lookup.holdLookups();
    const auto list = creators({{report(eProxyHttp, u"cancelled.test", 80, 100, JDetectorsHistory::kIE)}});
    coordinator.setSnifferCreators(list);
    coordinator.start(scheduler, 3600000);
    ASSERT_TRUE(lookup.waitForStarted(1));
    // Cancelling while the lookup is held ends the run without a finish call to the listener.
    coordinator.cancel();
    EXPECT_EQ(listener.finished, 0);

    lookup.releaseAll();
    ASSERT_TRUE(run(list));
    // The name is looked up again after the cancel and reaches the collector.
    EXPECT_EQ(collector.getEntries().size(), 1u);
}

TEST_F(JProxyDiscoveryCoordinatorTest, SourceNamesAndAnEmptyListFinishingAtOnce)
{
    // Before any creators are set, the source names read "(none)".
    EXPECT_EQ(qvtest::utf8(coordinator.getSourceNames()), "(none)");
    coordinator.setSnifferCreators(std::make_shared<CreatorList>());
    EXPECT_EQ(qvtest::utf8(coordinator.getSourceNames()), "(none)");
    coordinator.start(scheduler, 1000);
    // An empty list finishes inside start itself: the count is 1 without stepping the scheduler.
    EXPECT_EQ(listener.finished, 1);

    FixtureSources sources;
    coordinator.setSnifferCreators(sources.config->getDirectSnifferCreators());
    // The direct creators' names are joined with ';' in list order; JRegistrySnifferTest relies on
    // Registry being at index 3.
    EXPECT_EQ(qvtest::utf8(coordinator.getSourceNames()), "IE;Firefox;Netscape;Registry");
}

// A whole discovery over the configuration's sniffers and fixture sources only.
class FixtureDiscoveryTest : public JProxyDiscoveryCoordinatorTest
{
protected:
    FixtureDiscoveryTest()
    {
        // Script addresses found by the sniffers go to this recorder, apart from the proxy
        // collector.
        coordinator.setScriptCollector(scripts);
        // Names are registered in lower case; the IE setting below spells IEHTTP.test and still
        // matches, since the IE parser lower-cases hosts.
        lookup.addName("iehttp.test", {ipv4Of(127, 0, 0, 11)}, {});
        lookup.addName("iesocks.test", {ipv4Of(127, 0, 0, 12)}, {});
        lookup.addName("stored.test", {ipv4Of(127, 0, 0, 13)}, {});
        lookup.addName("ff.test", {ipv4Of(127, 0, 0, 14)}, {});
        lookup.addName("ffsocks.test", {ipv4Of(127, 0, 0, 15)}, {});

        QvClearEntry settings = sources.internetSettings();
        // IE's per-protocol form: one HTTP and one SOCKS proxy.
        settings.setString(u"ProxyServer", u"http=IEHTTP.test:8080;socks=iesocks.test:1080");
        settings.setString(u"AutoConfigURL", u"http://pac.test/proxy.pac");
        sources.connectionInfo().setString(u"Proxy", u"stored.test:3128");
        // The note's 5 becomes the stored entry's second history word.
        sources.connectionInfo().setString(u"ProxyNotes", u"stored.test:3128,5");
        // Firefox with manual proxies (type 1), one HTTP and one SOCKS entry, plus an autoconfig
        // address.
        sources.writeFirefoxProfile(
            "user_pref(\"network.proxy.autoconfig_url\", \"http://ffpac.test/p.pac\");\n"
            "user_pref(\"network.proxy.http\", \"ff.test\");\nuser_pref(\"network.proxy.http_port\", 3128);\n"
            "user_pref(\"network.proxy.socks\", \"ffsocks.test\");\nuser_pref(\"network.proxy.socks_port\", 1081);\n"
            "user_pref(\"network.proxy.type\", 1);\n");
    }

    // host/type -> (score, first history word, second)
    std::map<std::string, std::vector<uint32>> found() const
    {
        // Keys add /socks so an HTTP and a SOCKS proxy on one host stay apart.
        std::map<std::string, std::vector<uint32>> result;
        for (const auto& [proxy, entry] : collector.getEntries())
            result[qvtest::utf8(proxy.host) + (proxy.type == eProxySocks ? "/socks" : "")] = {
                entry.score.getScore(), entry.history.getFirst(), entry.history.getSecond()};
        return result;
    }

    FixtureSources sources;
    std::shared_ptr<RecordingScriptCollector> scripts = std::make_shared<RecordingScriptCollector>();
};

TEST_F(FixtureDiscoveryTest, EverySourceReportsItsProxiesWithItsScoreAndBits)
{
    // With ProxyEnable 1 the IE proxies are in use and score 100 for HTTP, 95 for SOCKS.
    sources.internetSettings().setInt32(u"ProxyEnable", 1);
    ASSERT_TRUE(run(sources.config->getSnifferCreators()));
    const std::map<std::string, std::vector<uint32>> expected = {
        {"iehttp.test", {100, JDetectorsHistory::kIE, 0}},
        {"iesocks.test/socks", {95, JDetectorsHistory::kIE, 0}},
        {"stored.test", {80, JDetectorsHistory::kRegistry, 5}},
        {"ff.test", {100, JDetectorsHistory::kFirefox, 0}},
        {"ffsocks.test/socks", {95, JDetectorsHistory::kFirefox, 0}},
    };
    // Each source's bits fill the first history word; only the stored entry has a second word,
    // taken from its note.
    EXPECT_EQ(found(), expected);

    // Two scripts, in this order: IE's AutoConfigURL and Firefox's autoconfig address.
    ASSERT_EQ(scripts->reports.size(), 2u);
    EXPECT_EQ(scripts->reports[0].url, "http://pac.test/proxy.pac");
    EXPECT_EQ(scripts->reports[0].score, FidelityScore(100));
    EXPECT_EQ(scripts->reports[0].bits, static_cast<int32>(JDetectorsHistory::kIEScript));
    EXPECT_EQ(scripts->reports[1].url, "http://ffpac.test/p.pac");
    // With Firefox set to manual proxies, its autoconfig address scores 80.
    EXPECT_EQ(scripts->reports[1].score, FidelityScore(80));
    EXPECT_EQ(scripts->reports[1].bits, static_cast<int32>(JDetectorsHistory::kFirefoxScript));
}

TEST_F(FixtureDiscoveryTest, BrowserProxiesNotInUseScoreLower)
{
    // ProxyEnable 0 marks IE's proxies as not in use.
    sources.internetSettings().setInt32(u"ProxyEnable", 0);
    // The rewritten profile selects type 2 and keeps only a SOCKS proxy, so ff.test is no longer
    // found.
    sources.writeFirefoxProfile("user_pref(\"network.proxy.type\", 2);\n"
                                "user_pref(\"network.proxy.autoconfig_url\", \"http://ffpac.test/p.pac\");\n"
                                "user_pref(\"network.proxy.socks\", \"ffsocks.test\");\n"
                                "user_pref(\"network.proxy.socks_port\", 1081);\n");
    ASSERT_TRUE(run(sources.config->getSnifferCreators()));
    // Proxies not in use score 80 for HTTP and 75 for SOCKS, again five less for SOCKS; the stored
    // list keeps its 80.
    const std::map<std::string, std::vector<uint32>> expected = {
        {"iehttp.test", {80, JDetectorsHistory::kIE, 0}},
        {"iesocks.test/socks", {75, JDetectorsHistory::kIE, 0}},
        {"stored.test", {80, JDetectorsHistory::kRegistry, 5}},
        {"ffsocks.test/socks", {75, JDetectorsHistory::kFirefox, 0}},
    };
    EXPECT_EQ(found(), expected);
    ASSERT_EQ(scripts->reports.size(), 2u);
    // With type 2, Firefox's autoconfig address now scores 100.
    EXPECT_EQ(scripts->reports[1].score, FidelityScore(100));
}

} // namespace discovery_coordinator_test
} // namespace sockets::jinet::sniff_test
