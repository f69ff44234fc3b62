/*
 * Checks how JProxyCollector merges repeated reports of a proxy, when an address-only entry takes
 * in a named report, how forEachByRank orders entries, and what saveToRegistry writes. A recording
 * listener keeps every proxyAdded call, so the tests can see the values the collector passes on
 * after a merge. The storage tests give the collector a fixture configuration before any add and
 * read the written values back from the fixture's connection info.
 */
#include "sockets/JInet/Sniff/JProxyCollector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sockets/JInet/Sniff/IProxyListener.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::sniff_test {
namespace proxy_collector_test {

using jscheduler::test::ipv4Of;

// Keeps each proxyAdded call, in call order, as a Call holding its own copies of the three
// arguments.
class RecordingProxyListener final : public IProxyListener
{
public:
    struct Call
    {
        JProxyDef proxy;
        FidelityScore score;
        JDetectorsHistory history;
    };
    void proxyAdded(const JProxyDef& proxy, const FidelityScore& score, const JDetectorsHistory& history) override
    {
        calls.push_back({proxy, score, history});
    }
    std::vector<Call> calls;
};

// Sets only the four fields the tests vary; the rest keep their defaults.
JProxyDef proxyOf(JProxyType type, const QvChar* host, jscheduler::Ipv4Address ipv4, uint16 port)
{
    JProxyDef proxy;
    proxy.type = type;
    proxy.host = host;
    proxy.ipv4 = ipv4;
    proxy.port = port;
    return proxy;
}

TEST(JProxyCollectorTest, RepeatedReportsMergeAndTheListenerGetsTheMergedValues)
{
    JProxyCollector collector;
    auto listener = std::make_shared<RecordingProxyListener>();
    collector.setListener(listener);
    const JProxyDef proxy = proxyOf(eProxyHttp, u"proxy.test", ipv4Of(127, 0, 0, 5), 8080);

    // Both reports name the same proxy, so the second merges into the first entry instead of
    // making a new one.
    collector.add(proxy, FidelityScore(80), JDetectorsHistory(JDetectorsHistory::kRegistry, 5));
    collector.add(proxy, FidelityScore(100), JDetectorsHistory(JDetectorsHistory::kIE, 0));

    ASSERT_EQ(collector.getEntries().size(), 1u);
    const JProxyCollector::Entry& entry = collector.getEntries().begin()->second;
    // The merged score takes the higher of 80 and 100 and counts two hits; the history's first
    // word holds both sources' bits, and the second word keeps the 5 of the first report.
    EXPECT_EQ(entry.score, FidelityScore(100, 2));
    EXPECT_EQ(entry.history, JDetectorsHistory(5, 5));
    // The listener hears both adds, and the second call carries the merged entry's values, not the
    // second report's own.
    ASSERT_EQ(listener->calls.size(), 2u);
    EXPECT_EQ(listener->calls[1].score, FidelityScore(100, 2));
    EXPECT_EQ(listener->calls[1].history, JDetectorsHistory(5, 5));
    // With one entry, the combined history over all entries is just that entry's history.
    EXPECT_EQ(collector.getCombinedHistory(), JDetectorsHistory(5, 5));
}

// A stored address-only entry takes in a named report of its address; a stored
// name only matches an equal name.
TEST(JProxyCollectorTest, AnAddressEntryGainsTheNameButANameEntryStaysApart)
{
    // Same type, address and port; only the empty host tells the two apart.
    const JProxyDef byAddress = proxyOf(eProxyHttp, u"", ipv4Of(127, 0, 0, 21), 8080);
    const JProxyDef byName = proxyOf(eProxyHttp, u"named.test", ipv4Of(127, 0, 0, 21), 8080);

    JProxyCollector addressFirst;
    auto listener = std::make_shared<RecordingProxyListener>();
    addressFirst.setListener(listener);
    addressFirst.add(byAddress, FidelityScore(80), JDetectorsHistory(JDetectorsHistory::kRegistry, 0));
    // The address-only entry absorbs the named report: its key becomes the named proxy and its
    // score merges to 100 with two hits.
    addressFirst.add(byName, FidelityScore(100), JDetectorsHistory(JDetectorsHistory::kIE, 0));
    ASSERT_EQ(addressFirst.getEntries().size(), 1u);
    EXPECT_EQ(addressFirst.getEntries().begin()->first, byName);
    EXPECT_EQ(addressFirst.getEntries().begin()->second.score, FidelityScore(100, 2));
    ASSERT_EQ(listener->calls.size(), 2u);
    // The listener's second call names the proxy by the merged key, not by the address-only form.
    EXPECT_EQ(listener->calls[1].proxy, byName);

    JProxyCollector nameFirst;
    nameFirst.add(byName, FidelityScore(100), JDetectorsHistory(JDetectorsHistory::kIE, 0));
    // In the reverse order the named entry does not match the address-only report, so a second
    // entry appears.
    nameFirst.add(byAddress, FidelityScore(80), JDetectorsHistory(JDetectorsHistory::kRegistry, 0));
    EXPECT_EQ(nameFirst.getEntries().size(), 2u);
}

TEST(JProxyCollectorTest, RanksByScorePlusHitsAndKeepsKeyOrderOnTies)
{
    JProxyCollector collector;
    // Rank is score plus hits: first 100+1=101, second 80+30=110, each c.test entry 50+1=51, so
    // second leads although its score is lower.
    const JProxyDef first = proxyOf(eProxyHttp, u"a.test", 0, 1);
    const JProxyDef second = proxyOf(eProxyHttp, u"b.test", 0, 1);
    const JProxyDef tiedA = proxyOf(eProxyHttp, u"c.test", 0, 1);
    const JProxyDef tiedB = proxyOf(eProxySocks, u"c.test", 0, 1);
    collector.add(first, FidelityScore(100, 1), JDetectorsHistory());
    collector.add(second, FidelityScore(80, 30), JDetectorsHistory());
    // The SOCKS entry is added before the HTTP one with the same host, so the expected tie order,
    // HTTP first, comes from the key and not from insertion.
    collector.add(tiedB, FidelityScore(50, 1), JDetectorsHistory());
    collector.add(tiedA, FidelityScore(50, 1), JDetectorsHistory());

    std::vector<std::string> order;
    collector.forEachByRank([&](const JProxyDef& proxy, const FidelityScore&, const JDetectorsHistory&) {
        order.push_back(qvtest::utf8(proxy.host) + (proxy.type == eProxySocks ? "/socks" : ""));
    });
    EXPECT_EQ(order, (std::vector<std::string>{"b.test", "a.test", "c.test", "c.test/socks"}));
    // With entries present, an empty callback is called as it is, and the empty std::function
    // throws std::bad_function_call.
    EXPECT_THROW(collector.forEachByRank(nullptr), std::bad_function_call);
}

class JProxyCollectorStorageTest : public ::testing::Test
{
protected:
    // sources is declared before collector, so its config exists when the constructor body hands
    // it over; saveToRegistry then writes into the fixture's connection info.
    JProxyCollectorStorageTest() { collector.setConfig(sources.config); }

    // Reads a value back as UTF-8; the "<unset>" default marks a value that was never written.
    std::string stored(const QvChar* name)
    {
        QvString value;
        sources.connectionInfo().getString(name, value, u"<unset>");
        return qvtest::utf8(value);
    }

    FixtureSources sources;
    JProxyCollector collector;
};

TEST_F(JProxyCollectorStorageTest, WritesTheHttpListItsNotesAndTheSocksList)
{
    // HTTP entries are listed by rank, a (100+1) before b (80+1), joined with ';'.
    collector.add(proxyOf(eProxyHttp, u"a", ipv4Of(127, 0, 0, 1), 8080), FidelityScore(100),
                  JDetectorsHistory(1, 4));
    collector.add(proxyOf(eProxyHttp, u"b", ipv4Of(127, 0, 0, 2), 3128), FidelityScore(80), JDetectorsHistory(4, 0));
    collector.add(proxyOf(eProxySocks, u"c", ipv4Of(127, 0, 0, 3), 1080), FidelityScore(95), JDetectorsHistory(1, 0));
    collector.saveToRegistry();
    EXPECT_EQ(stored(u"Proxy"), "a:8080;b:3128");
    // Each note appends the entry's two history words combined: (1, 4) gives 5 and (4, 0) gives 4.
    EXPECT_EQ(stored(u"ProxyNotes"), "a:8080,5;b:3128,4");
    EXPECT_EQ(stored(u"SOCKS"), "c:1080");
}

TEST_F(JProxyCollectorStorageTest, AnHttpAndASocksProxyOnOneEndpointStayTwoItems)
{
    collector.add(proxyOf(eProxyHttp, u"both.test", ipv4Of(127, 0, 0, 1), 1080), FidelityScore(100),
                  JDetectorsHistory(1, 0));
    // Same host and port as the HTTP proxy above but another type, so it stays a separate entry.
    collector.add(proxyOf(eProxySocks, u"both.test", ipv4Of(127, 0, 0, 1), 1080), FidelityScore(95),
                  JDetectorsHistory(1, 0));
    // Known only by their addresses, the host part is the address text.
    collector.add(proxyOf(eProxySocks, u"", ipv4Of(127, 0, 0, 9), 1081), FidelityScore(95), JDetectorsHistory(1, 0));
    EXPECT_EQ(collector.getEntries().size(), 3u);
    collector.saveToRegistry();
    EXPECT_EQ(stored(u"Proxy"), "both.test:1080");
    // Key order: an empty host name sorts first.
    EXPECT_EQ(stored(u"SOCKS"), "127.0.0.9:1081;both.test:1080");
}

TEST_F(JProxyCollectorStorageTest, EmptyListsLeaveEarlierValues)
{
    QvClearEntry info = sources.connectionInfo();
    ASSERT_TRUE(info.setString(u"Proxy", u"old:1").succeeded());
    ASSERT_TRUE(info.setString(u"SOCKS", u"oldsocks:2").succeeded());
    // With no entries nothing is written: Proxy keeps its earlier text and ProxyNotes stays unset.
    collector.saveToRegistry();
    EXPECT_EQ(stored(u"Proxy"), "old:1");
    EXPECT_EQ(stored(u"ProxyNotes"), "<unset>");

    collector.add(proxyOf(eProxyHttp, u"new", ipv4Of(127, 0, 0, 1), 3), FidelityScore(80), JDetectorsHistory(4, 0));
    // Only a list with items is written, so the HTTP list replaces old:1 while the empty SOCKS
    // list leaves its earlier value.
    collector.saveToRegistry();
    EXPECT_EQ(stored(u"Proxy"), "new:3");
    EXPECT_EQ(stored(u"SOCKS"), "oldsocks:2");
}

} // namespace proxy_collector_test
} // namespace sockets::jinet::sniff_test
