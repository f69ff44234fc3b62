/*
 * Tests for the JInet device record. collect dumps each field in decimal and suffixes each
 * protocol's keys with its index. logJInetStats writes one main log line and one line per
 * protocol, and sends a matching statistics record for each line. JInetDeviceStatsProvider hangs
 * the record under a JInet node, named by device id, only while attached.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/io/device/JInetDeviceStats.h"
#include "comm/io/stats/JInetDeviceStatsProvider.h"
#include "comm/stats/StatsTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"
#include "tests/support/comm/StatisticsRecording.h"

namespace comm::io::device {
namespace {

// Builds a record whose values sit at 32-bit edges: proxySourceHistory has its top bit set, the
// second protocol's address is all ones, and proxyPort is 65535. Signed and unsigned printing
// therefore give visibly different text.
JInetDeviceStats twoProtocolRecord()
{
    JInetDeviceStats record;
    record.method = 4;
    record.proxySource = 2;
    record.proxySourceHistory = 0x80000001u;
    record.detector = 3;
    record.proxyIp = 0xC0A80001u;
    record.proxyPort = 65535;
    record.protocols = {{0, 1, 0, 0}, {2, 4, 0xFFFFFFFFu, 3128}};
    record.usedWpad = 1;
    record.wpadUrl = 0;
    return record;
}

std::string dump(const JInetDeviceStats& record)
{
    collect::CollectItems items;
    record.collect(items, {});
    std::string text;
    for (const auto& [key, value] : items)
        text += qvtest::utf8(key) + "=" + qvtest::utf8(value) + " ";
    return text;
}

TEST(JInetDeviceStatsTest, DumpsEveryValueInDecimal)
{
    // A default record dumps only the main fields, with no protocol keys.
    EXPECT_EQ(dump(JInetDeviceStats()),
              "method=0 proxySource=0 proxySourceHistory=0 detector=0 proxyIP=0 proxyPort=0 usedWpad=0 wpadURL=0 ");
    // proxySourceHistory 0x80000001 is dumped signed as -2147483647. proxyIP and proxyAddress_1
    // are dumped unsigned, so all ones prints as 4294967295.
    EXPECT_EQ(dump(twoProtocolRecord()),
              "method=4 proxySource=2 proxySourceHistory=-2147483647 detector=3 proxyIP=3232235521 proxyPort=65535 "
              "protocol_0=0 method_0=1 proxyAddress_0=0 proxyPort_0=0 "
              "protocol_1=2 method_1=4 proxyAddress_1=4294967295 proxyPort_1=3128 usedWpad=1 wpadURL=0 ");
}

TEST(JInetDeviceStatsTest, LogsAMainLineAndOneLinePerProtocolWithTheirRecords)
{
    qvtest::LogCapture log;
    qvtest::StatisticsRecording statistics;
    // A null record sends no statistics record.
    logJInetStats(nullptr);
    EXPECT_TRUE(statistics.records().empty());

    logJInetStats(std::make_shared<const JInetDeviceStats>(twoProtocolRecord()));
    // The main line prints proxySourceHistory unsigned, as 2147483649, after the source.
    EXPECT_EQ(log.count(5, u"logJInetStats[main]: m=4, s=2:2147483649, d=3, p=3232235521:65535, w=1:0"), 1u);
    EXPECT_EQ(log.count(5, u"logJInetStats[proto]: o=0, m=1, p=0:0"), 1u);
    EXPECT_EQ(log.count(5, u"logJInetStats[proto]: o=2, m=4, p=4294967295:3128"), 1u);
    const auto& sent = statistics.records();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].format, 1);
    EXPECT_EQ(sent[0].type, 121);
    const std::vector<int32> main = {4, 2, static_cast<int32>(0x80000001u), 3, static_cast<int32>(0xC0A80001u),
                                     65535, 1, 0};
    EXPECT_EQ(sent[0].values, main);
    EXPECT_EQ(sent[1].type, 122);
    EXPECT_EQ(sent[1].values, (std::vector<int32>{0, 1, 0, 0}));
    EXPECT_EQ(sent[2].type, 122);
    // The statistics records carry the values as int32, so the all-ones address arrives as -1.
    EXPECT_EQ(sent[2].values, (std::vector<int32>{2, 4, -1, 3128}));
}

// The JInet record hangs under the JInet node, named by the device id, exactly
// while the provider is attached.
TEST(JInetDeviceStatsTest, ProviderShowsTheRecordWhileAttached)
{
    auto parent = std::make_shared<comm::stats::StatsNode<DeviceStats>>(QvString(u"device"),
                                                                          std::make_shared<DeviceStats>());
    comm::stats::StatsNode<comm::stats::NilStats> jinet(QvString(u"jinet"), nullptr);
    // Attaching adds two records named 12: a JInet record under jinet and a device record under
    // parent.
    stats::JInetDeviceStatsProvider provider(12, parent, &jinet);
    ASSERT_EQ(provider.attach(), QvError::eNoError);
    ASSERT_NE(jinet.find(u"12"), nullptr);
    EXPECT_NE(parent->find(u"12"), nullptr) << "the device record too";
    const auto* shown = dynamic_cast<const JInetDeviceStats*>(jinet.find(u"12")->value());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->method, 0u) << "a new record is zero";
    // The pointer read before setStats sees the new protocols, so setStats reaches the record that
    // is already shown.
    provider.setStats(twoProtocolRecord());
    EXPECT_EQ(shown->protocols, twoProtocolRecord().protocols);

    provider.detach();
    EXPECT_EQ(jinet.find(u"12"), nullptr);
    EXPECT_EQ(parent->find(u"12"), nullptr);
    EXPECT_EQ(provider.jinetRecord(), nullptr);

    // Attached again (the io stack re-keyed), the record shows the connection's values.
    ASSERT_EQ(provider.attach(), QvError::eNoError);
    // After detach and a second attach, the new record carries the values last set, so the
    // provider keeps them across detach.
    const auto* again = dynamic_cast<const JInetDeviceStats*>(jinet.find(u"12")->value());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->proxySourceHistory, 0x80000001u);
    EXPECT_EQ(again->protocols, twoProtocolRecord().protocols);

    // With no JInet node, attach returns eNullPointer and removes the device record it had added
    // under parent.
    stats::JInetDeviceStatsProvider withoutNode(13, parent, nullptr);
    EXPECT_EQ(withoutNode.attach(), QvError::eNullPointer);
    EXPECT_FALSE(withoutNode.isAttached()) << "the device record is taken back";
    EXPECT_EQ(parent->find(u"13"), nullptr);
}

} // namespace
} // namespace comm::io::device
