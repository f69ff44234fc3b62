/*
 * Checks the text parsers for IE's ProxyServer setting and for the stored proxy lists, each
 * feeding its reports to a RecordingResolver, and the registry sniffer that picks which stored
 * values to read. expectReports compares reports in order with expected tuples, taking the
 * history's first word from the source bits each parser adds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sockets/JInet/Interface/JInetStats.h"
#include "sockets/JInet/Sniff/IProxySnifferCreator.h"
#include "sockets/JInet/Sniff/JIeProxyText.h"
#include "sockets/JInet/Sniff/JProxySnifferBase.h"
#include "sockets/JInet/Sniff/JStoredProxyList.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jinet::sniff_test {
namespace proxy_texts_test {

// score is the single-argument FidelityScore expected; second is the history's second word, 0
// unless a stored note gives one.
struct Expected
{
    JProxyType type;
    std::string host;
    uint16 port;
    uint32 score;
    uint32 second = 0;
};

// Sizes must match before the per-item checks; every message carries the case label and index.
void expectReports(const std::vector<ProxyReport>& reports, const std::vector<Expected>& expected,
                   uint32 sourceBits, const std::string& label)
{
    ASSERT_EQ(reports.size(), expected.size()) << label;
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(reports[index].endpoint.type, expected[index].type) << label << " #" << index;
        EXPECT_EQ(reports[index].host(), expected[index].host) << label << " #" << index;
        EXPECT_EQ(reports[index].endpoint.port, expected[index].port) << label << " #" << index;
        EXPECT_EQ(reports[index].score, FidelityScore(expected[index].score)) << label << " #" << index;
        EXPECT_EQ(reports[index].history, JDetectorsHistory(sourceBits, expected[index].second))
            << label << " #" << index;
    }
}

TEST(JIeProxyTextTest, ReportsTheEntriesThatCount)
{
    struct Case
    {
        const char* text;
        std::vector<Expected> expected;
    };
    // With a score of 100: a bare host:port is HTTP, http and https both give HTTP, and socks
    // gives SOCKS at 95; ftp is dropped; hosts are lower-cased and IPv6 brackets removed; an empty
    // or blank bracketed host, port 0, port 65536 or a missing port drops that entry.
    const Case cases[] = {
        {"PROXY:8080", {{eProxyHttp, "proxy", 8080, 100}}},
        {"http=a:80;https=b:443;socks=c:1080",
         {{eProxyHttp, "a", 80, 100}, {eProxyHttp, "b", 443, 100}, {eProxySocks, "c", 1080, 95}}},
        {"ftp=f:21", {}},
        // The prefix's blanks are skipped; the value ends at the first of ";, \t".
        {"HTTP= \tMixed.Test:3128,ftp=f:21", {{eProxyHttp, "mixed.test", 3128, 100}}},
        // Only the first entry of a protocol counts.
        {"http=first:1;http=second:2", {{eProxyHttp, "first", 1, 100}}},
        {"[::1]:8080", {{eProxyHttp, "::1", 8080, 100}}},
        {"socks=[fe80::1]:1080", {{eProxySocks, "fe80::1", 1080, 95}}},
        {"[]:8;https=[ ]:7", {}},
        {"http=a:0;https=b:65536;socks=c", {}},
        {"noport", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // A fresh resolver per case keeps one case's reports out of the next.
        RecordingResolver resolver;
        parseIeProxyText(qvtest::qvString(c.text), FidelityScore(100), resolver);
        expectReports(resolver.reports, c.expected, JDetectorsHistory::kIE, c.text);
    }
}

TEST(JIeProxyTextTest, BrowserProxiesAddTheirSourceAndCountSocksProxies)
{
    // The SOCKS count is process-wide, so the test checks growth from its earlier value.
    const uint32 socksBefore = JInetStats::getSocksProxyCount();
    RecordingResolver resolver;
    parseIeProxyText(u"http=a:80;socks=c:1080", FidelityScore(80), resolver);
    EXPECT_EQ(JInetStats::getSocksProxyCount(), socksBefore + 1);
    // Parsing also marks IE among the proxy sources found.
    EXPECT_NE(JInetStats::getProxySources() & JDetectorsHistory::kIE, 0u);
    ASSERT_EQ(resolver.reports.size(), 2u);
    // A given score of 80 gives the SOCKS proxy 75, five less.
    EXPECT_EQ(resolver.reports[1].score, FidelityScore(75));
}

TEST(JStoredProxyListTest, ReadsItemsPortsAndSourceBits)
{
    struct Case
    {
        const char* text;
        std::vector<Expected> expected;
    };
    // Items split at ';' as host:port with an optional ',bits'; every item scores 80; blanks
    // around parts are dropped; a bad item (port 0, over 65535, no colon) is skipped alone; bits
    // that aren't a number give 0, and -2147483648 is read as the 32-bit pattern 0x80000000.
    const Case cases[] = {
        {"proxya:8080,5;proxyb:3128", {{eProxyHttp, "proxya", 8080, 80, 5}, {eProxyHttp, "proxyb", 3128, 80, 0}}},
        {" spaced.test : 81 , 1024 ", {{eProxyHttp, "spaced.test", 81, 80, 1024}}},
        {"zero:0;big:70000;nocolon;ok:1", {{eProxyHttp, "ok", 1, 80, 0}}},
        {"top:65535,x", {{eProxyHttp, "top", 65535, 80, 0}}},
        {"bits:80,-2147483648", {{eProxyHttp, "bits", 80, 80, 0x80000000u}}},
        // The form the collector writes for a proxy known only by its IPv6 address.
        {"[::1]:3128,4", {{eProxyHttp, "::1", 3128, 80, 4}}},
        {";;", {}},
    };
    for (const Case& c : cases) {
        RecordingResolver resolver;
        // The list's type comes from the caller, not from the text; every report gets the
        // kRegistry bit.
        parseStoredProxyList(qvtest::qvString(c.text), eProxyHttp, resolver);
        expectReports(resolver.reports, c.expected, JDetectorsHistory::kRegistry, c.text);
    }
}

class JRegistrySnifferTest : public ::testing::Test
{
protected:
    // Runs the configuration's stored-list sniffer once.
    std::vector<ProxyReport> sniff()
    {
        auto resolver = std::make_shared<RecordingResolver>();
        std::shared_ptr<jscheduler::JParallelTaskBase> task;
        // Index 3 of the direct creators is Registry, as the source names list shows.
        const auto& creator = sources.config->getDirectSnifferCreators()->at(3);
        EXPECT_EQ(creator->createTask(resolver, nullptr, task), QvError::eNoError);
        jscheduler::JScheduler scheduler(std::make_shared<jscheduler::test::FakeSchedulerClock>());
        // Reports are read right after start, so the task delivers them within start on this
        // scheduler.
        task->start(scheduler);
        return resolver->reports;
    }

    FixtureSources sources;
};

TEST_F(JRegistrySnifferTest, NotesReplaceTheHttpListAndSocksIsReadOnItsOwn)
{
    QvClearEntry info = sources.connectionInfo();
    ASSERT_TRUE(info.setString(u"Proxy", u"plain:80").succeeded());
    // When ProxyNotes is present, it is read instead of Proxy as the HTTP list.
    ASSERT_TRUE(info.setString(u"ProxyNotes", u"noted:8080,5").succeeded());
    ASSERT_TRUE(info.setString(u"SOCKS", u"socks.test:1080").succeeded());
    expectReports(sniff(), {{eProxyHttp, "noted", 8080, 80, 5}, {eProxySocks, "socks.test", 1080, 80, 0}},
                  JDetectorsHistory::kRegistry, "notes");

    ASSERT_TRUE(info.deleteValue(u"ProxyNotes").succeeded());
    // Without notes, the plain Proxy list is read and its items have no second word.
    expectReports(sniff(), {{eProxyHttp, "plain", 80, 80, 0}, {eProxySocks, "socks.test", 1080, 80, 0}},
                  JDetectorsHistory::kRegistry, "plain");

    // Without "Proxy" the notes are not read.
    ASSERT_TRUE(info.setString(u"ProxyNotes", u"noted:8080,5").succeeded());
    // An empty Proxy value counts as no Proxy, so the notes are ignored.
    ASSERT_TRUE(info.setString(u"Proxy", u"").succeeded());
    expectReports(sniff(), {{eProxySocks, "socks.test", 1080, 80, 0}}, JDetectorsHistory::kRegistry, "empty");
    ASSERT_TRUE(info.deleteValue(u"Proxy").succeeded());
    expectReports(sniff(), {{eProxySocks, "socks.test", 1080, 80, 0}}, JDetectorsHistory::kRegistry, "missing");
}

TEST_F(JRegistrySnifferTest, WithoutConnectionInfoTheLegacyKeyIsRead)
{
    // The product key exists but holds no connection info, so the sniffer reads the legacy key.
    QvClearEntry product(kProductKey, QvClearEntry::kCurrentUser);
    ASSERT_TRUE(product.setString(u"Other", u"x").succeeded());
    QvClearEntry old = sources.oldConnectionInfo();
    ASSERT_TRUE(old.setString(u"Proxy", u"legacy.test:3128").succeeded());
    expectReports(sniff(), {{eProxyHttp, "legacy.test", 3128, 80, 0}}, JDetectorsHistory::kRegistry, "legacy");

    // Once the product key has its own, the legacy one is not read.
    QvClearEntry info = sources.connectionInfo();
    ASSERT_TRUE(info.setString(u"SOCKS", u"own.test:1080").succeeded());
    // Any own value, here only SOCKS, stops the legacy Proxy from being read.
    expectReports(sniff(), {{eProxySocks, "own.test", 1080, 80, 0}}, JDetectorsHistory::kRegistry, "own");
}

} // namespace proxy_texts_test
} // namespace sockets::jinet::sniff_test
