/*
 * Exercises the static helpers of JDnsUtil: parsing and checking numeric IPv4 and IPv6 texts,
 * formatting addresses, building NAT64 addresses, and resolving names into IPv4 and IPv6 lists.
 * FakeLookup replaces the system lookup through ScopedAddrInfoLookup. It counts calls and returns
 * a chosen EAI code with chosen entries, so tests can show that numeric texts never reach it and
 * can map each lookup error to a result code. QvTestLog captures records so warnings and
 * per-lookup log lines can be counted.
 */
#include "sockets/JScheduler/JDnsUtil.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/AddressInfo.h"
#include "platform/net/WinSockTypes.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jscheduler {
namespace {

using test::ipv4Of;
using test::loopbackIpv6;

std::u16string text(const QvString& value) { return value.getText(); }
// Narrows each UTF-16 unit to a char, which keeps only ASCII texts readable; it is used for trace
// labels.
std::string ascii(const std::u16string& wide) { return std::string(wide.begin(), wide.end()); }
std::u16string message(const QvResult& result) { return result.getMessage(); }

using test::entryOf;

// Answers every name lookup with the given EAI code and entries; counts the calls.
struct FakeLookup
{
    // Zero is returned as the lookup's result unless a test sets an EAI code.
    int answer = 0;
    std::vector<platform::net::AddrInfoEntry> entries;
    std::atomic<int> calls{0};
    std::string lastNode;

    // The lambda captures this, so the FakeLookup must outlive the returned object; each test
    // declares it first and keeps the result in a local for the whole test.
    platform::net::ScopedAddrInfoLookup install()
    {
        return platform::net::ScopedAddrInfoLookup(
            [this](const char* node, const char*, const platform::net::AddrInfoHints*,
                   std::vector<platform::net::AddrInfoEntry>& results) {
                ++calls;
                lastNode = node != nullptr ? node : "";
                results = entries;
                return answer;
            });
    }
};

TEST(JDnsUtilTest, NumericTextsAreAnsweredWithoutLookupOrLogLine)
{
    FakeLookup lookup;
    const auto scoped = lookup.install();
    QvTestLog log;
    // Both lists start filled, so the checks below show that a numeric parse replaces them rather
    // than appending, and clears the family that does not match.
    Ipv4List ipv4{ipv4Of(9, 9, 9, 9)};
    Ipv6List ipv6{loopbackIpv6()};

    EXPECT_EQ(QvError::eNoError, JDnsUtil::ipFromString("10.0.0.1", ipv4, ipv6).getCode());
    EXPECT_EQ(Ipv4List{ipv4Of(10, 0, 0, 1)}, ipv4);
    EXPECT_TRUE(ipv6.empty());

    EXPECT_EQ(QvError::eNoError, JDnsUtil::ipFromString(QvString(u"::1"), ipv4, ipv6).getCode());
    EXPECT_TRUE(ipv4.empty());
    EXPECT_EQ(Ipv6List{loopbackIpv6()}, ipv6);

    // Zero calls and no DNS lookup log line show that numeric texts never go through name
    // resolution.
    EXPECT_EQ(0, lookup.calls.load());
    EXPECT_EQ(0u, log.count(u"DNS lookup"));
}

TEST(JDnsUtilTest, EmptyTextsWarnAndFail)
{
    QvTestLog log;
    Ipv4List ipv4{1};
    Ipv6List ipv6{loopbackIpv6()};
    EXPECT_EQ(QvError::eBadParameter, JDnsUtil::ipFromString("", ipv4, ipv6).getCode());
    // The output lists are cleared even though the call fails.
    EXPECT_TRUE(ipv4.empty() && ipv6.empty());
    EXPECT_EQ(QvError::eBadParameter, JDnsUtil::ipFromString(static_cast<const char*>(nullptr), ipv4, ipv6).getCode());

    Ipv4Address address = 0;
    const QvResult parsed = JDnsUtil::parseIpv4Address(QvString(), address);
    EXPECT_EQ(QvError::eBadParameter, parsed.getCode());
    EXPECT_NE(std::u16string::npos, message(parsed).find(u"Empty name to parse"));

    const QvResult checked = JDnsUtil::isIpAddress(QvString());
    EXPECT_EQ(QvError::eBadFormat, checked.getCode());
    EXPECT_NE(std::u16string::npos, message(checked).find(u"Empty name to check"));

    const auto& records = log.records();
    const auto warnings = std::count_if(records.begin(), records.end(), [](const QvTestLog::Record& record) {
        return record.level == 2 && record.message == u"empty host name";
    });
    // One level 2 record comes from each of the two ipFromString calls, parseIpv4Address and
    // isIpAddress; the two from ipFromString name it as their function.
    EXPECT_EQ(4, warnings);
    const auto fromIpFromString = std::count_if(records.begin(), records.end(), [](const QvTestLog::Record& record) {
        return record.function == u"sockets::jscheduler::JDnsUtil::ipFromString()";
    });
    EXPECT_EQ(2, fromIpFromString);
}

TEST(JDnsUtilTest, ParseAndCheckNumericTexts)
{
    // Each row gives a text and the codes expected from both parsers and from the three is-address
    // checks.
    struct Row
    {
        const QvChar* text;
        int32 parseIpv4;
        int32 parseIpv6;
        int32 isIpv4;
        int32 isIpv6;
        int32 isIp;
    };
    const Row rows[] = {
        {u"10.0.0.1", QvError::eNoError, QvError::eBadFormat, QvStatus::eYes, QvStatus::eNo, QvStatus::eYes},
        {u"::1", QvError::eBadFormat, QvError::eNoError, QvStatus::eNo, QvStatus::eYes, QvStatus::eYes},
        {u"64:ff9b::c000:221", QvError::eBadFormat, QvError::eNoError, QvStatus::eNo, QvStatus::eYes, QvStatus::eYes},
        {u"localhost", QvError::eBadFormat, QvError::eBadFormat, QvStatus::eNo, QvStatus::eNo, QvStatus::eNo},
        {u"10.0.0.1 x", QvError::eBadFormat, QvError::eBadFormat, QvStatus::eNo, QvStatus::eNo, QvStatus::eNo},
        {u"300.1.1.1", QvError::eBadFormat, QvError::eBadFormat, QvStatus::eNo, QvStatus::eNo, QvStatus::eNo},
    };
    // A name is never looked up by these.
    FakeLookup lookup;
    const auto scoped = lookup.install();
    for (const Row& row : rows) {
        SCOPED_TRACE(ascii(row.text));
        Ipv4Address ipv4 = 0;
        Ipv6Address ipv6{};
        const QvResult v4 = JDnsUtil::parseIpv4Address(QvString(row.text), ipv4);
        const QvResult v6 = JDnsUtil::parseIpv6Address(QvString(row.text), ipv6);
        EXPECT_EQ(row.parseIpv4, v4.getCode());
        EXPECT_EQ(row.parseIpv6, v6.getCode());
        // A successful parse is formatted back and compared with the text, so every numeric row is
        // written in the formatter's own form, such as the compressed 64:ff9b::c000:221.
        if (v4.failed()) {
            EXPECT_NE(std::u16string::npos, message(v4).find(u"Not an IPv4 address"));
        } else {
            EXPECT_EQ(std::u16string(row.text), text(JDnsUtil::ipv4ToString(ipv4)));
        }
        if (v6.failed()) {
            EXPECT_NE(std::u16string::npos, message(v6).find(u"Not an IPv6 address"));
        } else {
            EXPECT_EQ(std::u16string(row.text), text(JDnsUtil::ipv6ToString(ipv6)));
        }
        EXPECT_EQ(row.isIpv4, JDnsUtil::isIpv4Address(QvString(row.text)).getCode());
        EXPECT_EQ(row.isIpv6, JDnsUtil::isIpv6Address(QvString(row.text)).getCode());
        EXPECT_EQ(row.isIp, JDnsUtil::isIpAddress(QvString(row.text)).getCode());
    }
    // No row, not even localhost, made the checks look a name up.
    EXPECT_EQ(0, lookup.calls.load());
}

TEST(JDnsUtilTest, LookupErrorsMapToResultCodes)
{
    struct Row
    {
        int eaiCode;
        int32 expected;
    };
    // Several EAI codes share a result: EAI_SERVICE and EAI_NONAME both give eNotFound, and
    // EAI_FAIL and EAI_OVERFLOW both give eUnexpected.
    const Row rows[] = {
        {EAI_MEMORY, QvError::eNoMemory},     {EAI_BADFLAGS, QvError::eBadParameter},
        {EAI_SOCKTYPE, QvError::eBadParameter}, {EAI_FAMILY, QvError::eBadParameter},
        {EAI_SERVICE, QvError::eNotFound},    {EAI_NONAME, QvError::eNotFound},
        {EAI_AGAIN, QvError::eBusy},          {EAI_FAIL, QvError::eUnexpected},
        {EAI_OVERFLOW, QvError::eUnexpected},
    };
    FakeLookup lookup;
    const auto scoped = lookup.install();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.eaiCode);
        // A fresh log per row makes the count of one lookup line belong to that row alone.
        QvTestLog log;
        lookup.answer = row.eaiCode;
        Ipv4List ipv4;
        Ipv6List ipv6;
        const QvResult result = JDnsUtil::ipFromString("gw.example.test", ipv4, ipv6);
        EXPECT_EQ(row.expected, result.getCode());
        EXPECT_NE(std::u16string::npos, message(result).find(u"DNS resolution for \"gw.example.test\" failed"));
        EXPECT_TRUE(ipv4.empty() && ipv6.empty());
        ASSERT_EQ(1u, log.count(u"DNS lookup for \"gw.example.test\""));
    }
    EXPECT_EQ(static_cast<int>(std::size(rows)), lookup.calls.load());
}

TEST(JDnsUtilTest, LookupKeepsOrderAndDuplicatesAndSkipsOtherFamilies)
{
    FakeLookup lookup;
    const Ipv4Address first = ipv4Of(10, 1, 2, 3);
    const Ipv4Address second = ipv4Of(10, 1, 2, 4);
    platform::net::AddrInfoEntry unknown;
    unknown.family = 17;
    unknown.addressLength = 16;
    lookup.entries = {entryOf(platform::net::SocketAddress::fromIpv4(second, 0)),
                      entryOf(platform::net::SocketAddress::fromIpv6(loopbackIpv6(), 0)), unknown,
                      entryOf(platform::net::SocketAddress::fromIpv4(first, 0)),
                      entryOf(platform::net::SocketAddress::fromIpv4(second, 0))};
    const auto scoped = lookup.install();

    Ipv4List ipv4;
    Ipv6List ipv6;
    ASSERT_EQ(QvError::eNoError, JDnsUtil::ipFromString(QvString(u"gw"), ipv4, ipv6).getCode());
    EXPECT_EQ((Ipv4List{second, first, second}), ipv4);
    EXPECT_EQ(Ipv6List{loopbackIpv6()}, ipv6);
    EXPECT_EQ("gw", lookup.lastNode);

    Ipv4Address firstIpv4 = 0;
    ASSERT_EQ(QvError::eNoError, JDnsUtil::ipFromString(QvString(u"gw"), firstIpv4).getCode());
    EXPECT_EQ(second, firstIpv4);
}

TEST(JDnsUtilTest, LookupWithoutAddressesIsUnknownHost)
{
    FakeLookup lookup;
    platform::net::AddrInfoEntry unknown;
    unknown.family = 17;
    lookup.entries = {unknown};
    const auto scoped = lookup.install();

    Ipv4List ipv4;
    Ipv6List ipv6;
    const QvResult result = JDnsUtil::ipFromString("nowhere", ipv4, ipv6);
    // A successful lookup whose only entry has family 17 gives eUnknownHost rather than a lookup
    // error code.
    EXPECT_EQ(QvNetworkError::eUnknownHost, result.getCode());
    EXPECT_NE(std::u16string::npos, message(result).find(u"No IP addresses found for \"nowhere\""));

    Ipv4Address firstIpv4 = 7;
    EXPECT_EQ(QvNetworkError::eUnknownHost, JDnsUtil::ipFromString(QvString(u"nowhere"), firstIpv4).getCode());
    // The single-address overload resets its output to 0 on failure, overwriting the 7 it started
    // with.
    EXPECT_EQ(0u, firstIpv4);
}

TEST(JDnsUtilTest, WideHostReachesTheLookupAsUtf8)
{
    FakeLookup lookup;
    lookup.answer = EAI_NONAME;
    const auto scoped = lookup.install();
    Ipv4List ipv4;
    Ipv6List ipv6;
    EXPECT_EQ(QvError::eNotFound, JDnsUtil::ipFromString(QvString(u"b\u00fccher.test"), ipv4, ipv6).getCode());
    // The literal is split because a hex escape takes every following hex digit, so the c after
    // \xbc would otherwise join it; the host reaches the lookup as the two UTF-8 bytes of ü
    // followed by cher.test.
    EXPECT_EQ("b\xc3\xbc" "cher.test", lookup.lastNode);
}

TEST(JDnsUtilTest, LocalhostResolvesToLoopback)
{
    Ipv4List ipv4;
    Ipv6List ipv6;
    QvTestLog log;
    // No fake lookup is installed here, so the system lookup answers, and exactly one lookup log
    // line is written.
    ASSERT_EQ(QvError::eNoError, JDnsUtil::ipFromString("localhost", ipv4, ipv6).getCode());
    EXPECT_NE(ipv4.end(), std::find(ipv4.begin(), ipv4.end(), ipv4Of(127, 0, 0, 1)));
    EXPECT_EQ(1u, log.count(u"DNS lookup for \"localhost\""));
}

TEST(JDnsUtilTest, AddressTexts)
{
    EXPECT_EQ(u"64:ff9b::c000:221", text(JDnsUtil::ipv6ToString(JDnsUtil::makeNat64Address(ipv4Of(192, 0, 2, 33)))));
    const Ipv6Address nat64 = JDnsUtil::makeNat64Address(ipv4Of(192, 0, 2, 33));
    EXPECT_EQ((Ipv6Address{0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0, 192, 0, 2, 33}), nat64);
    EXPECT_EQ(u"0.0.0.0", text(JDnsUtil::ipv4ToString(0)));
    EXPECT_EQ(u"255.1.2.3", text(JDnsUtil::ipv4ToString(ipv4Of(255, 1, 2, 3))));
    EXPECT_EQ(u"::", text(JDnsUtil::ipv6ToString(Ipv6Address{})));
    EXPECT_EQ(u"::1", text(JDnsUtil::ipv6ToString(loopbackIpv6())));
}

} // namespace
} // namespace sockets::jscheduler
