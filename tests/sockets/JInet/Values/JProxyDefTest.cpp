/*
 * Checks JProxyDef, which holds a proxy's type, host name, IPv4 and IPv6 address and port,
 * together with JProxyEndpoint, which holds type, host text and port. The tests cover the three
 * text forms and the cut of long texts. They also cover the mapping to flat proxy types, matching
 * one definition against a reported one, filling missing fields from another definition, and the
 * ordering that lets a definition serve as a std::map key. proxyDefOf sets all five fields
 * explicitly, so each case states them on one line.
 */
#include "sockets/JInet/Values/JProxyDef.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sockets/JInet/Values/JProxyEndpoint.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::Ipv6Address;
using jscheduler::test::ipv4Of;
using jscheduler::test::loopbackIpv6;
using qvtest::utf8;

JProxyDef proxyDefOf(JProxyType type, const QvString& host, uint32 ipv4, const Ipv6Address& ipv6, uint16 port)
{
    JProxyDef def;
    def.type = type;
    def.host = host;
    def.ipv4 = ipv4;
    def.ipv6 = ipv6;
    def.port = port;
    return def;
}

// 2001:db8::5
Ipv6Address documentationIpv6()
{
    Ipv6Address address{};
    address[0] = 0x20;
    address[1] = 0x01;
    address[2] = 0x0d;
    address[3] = 0xb8;
    address[15] = 5;
    return address;
}

TEST(JProxyDefTest, TextsNameTheHostOrTheAddress)
{
    struct Case
    {
        JProxyDef def;
        std::string text;
        std::string spaced;
        std::string plainHost;
    };
    // A host name wins over any address. Without a name, IPv4 wins even when IPv6 is also set.
    // IPv6 prints only when both are absent, bracketed in the joined texts and bare as the plain
    // host text.
    const Case cases[] = {
        {JProxyDef(), "<none>:0", "<none> : 0", "<none>"},
        {proxyDefOf(eProxyHttp, u"proxy.example", ipv4Of(10, 0, 0, 1), {}, 8080), "proxy.example:8080",
         "proxy.example : 8080", "proxy.example"},
        {proxyDefOf(eProxyHttp, u"", ipv4Of(10, 0, 0, 1), loopbackIpv6(), 3128), "10.0.0.1:3128", "10.0.0.1 : 3128",
         "10.0.0.1"},
        {proxyDefOf(eProxySocks, u"", 0, documentationIpv6(), 1080), "[2001:db8::5]:1080", "[2001:db8::5] : 1080",
         "2001:db8::5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, utf8(c.def.toString()));
        EXPECT_EQ(c.spaced, utf8(c.def.toSpacedString()));
        EXPECT_EQ(c.plainHost, utf8(c.def.getPlainHostText()));
    }
}

TEST(JProxyDefTest, EndpointOfAnIpv6DefHoldsTheTextWithoutBrackets)
{
    // Built from a definition with only an IPv6 address, the endpoint stores the address bare in
    // host and adds the brackets only when rendering.
    const JProxyEndpoint endpoint(proxyDefOf(eProxySocks, u"", 0, documentationIpv6(), 1080));
    EXPECT_EQ(eProxySocks, endpoint.type);
    EXPECT_EQ("2001:db8::5", utf8(endpoint.host));
    EXPECT_EQ("[2001:db8::5]", utf8(endpoint.getHostText()));
    EXPECT_EQ("[2001:db8::5]:1080", utf8(endpoint.toString()));
    EXPECT_EQ("[2001:db8::5] : 1080", utf8(endpoint.toSpacedString()));

    const JProxyEndpoint fromAddress(eProxyHttp, ipv4Of(192, 168, 1, 2), 80);
    EXPECT_EQ("192.168.1.2:80", utf8(fromAddress.toString()));

    // This constructor takes type, host and port from the endpoint and both addresses from its
    // arguments, so the bare IPv6 text becomes the host name.
    const JProxyDef back(endpoint, ipv4Of(10, 0, 0, 2), loopbackIpv6());
    EXPECT_EQ(proxyDefOf(eProxySocks, u"2001:db8::5", ipv4Of(10, 0, 0, 2), loopbackIpv6(), 1080), back);
}

TEST(JProxyDefTest, LongHostTextsAreCutAtSixtyFourCharacters)
{
    // The 64-character cut applies to the whole text, not just the host. A 70-character host
    // leaves 64 characters and loses the port entirely, while 59 characters plus ":8080" make
    // exactly 64 and stay whole.
    const QvString longHost(u'h', 70);
    const std::string expected(64, 'h');
    EXPECT_EQ(expected, utf8(proxyDefOf(eProxyHttp, longHost, 0, {}, 8080).toString()));
    EXPECT_EQ(expected, utf8(proxyDefOf(eProxyHttp, longHost, 0, {}, 8080).toSpacedString()));
    EXPECT_EQ(expected, utf8(JProxyEndpoint(eProxyHttp, longHost, 8080).toString()));
    const QvString fits(u'h', 59);
    EXPECT_EQ(std::string(59, 'h') + ":8080", utf8(JProxyEndpoint(eProxyHttp, fits, 8080).toString()));
}

TEST(JProxyDefTest, FlatTypeKnowsOnlyHttpAndSocks)
{
    EXPECT_EQ(0, JProxyDef().getFlatType());
    EXPECT_EQ(1, proxyDefOf(eProxyHttp, u"", 0, {}, 0).getFlatType());
    EXPECT_EQ(2, proxyDefOf(eProxySocks, u"", 0, {}, 0).getFlatType());
    // A type outside the enum maps to flat type 0, the same as eProxyNone, and is named "Unknown".
    EXPECT_EQ(0, proxyDefOf(static_cast<JProxyType>(7), u"", 0, {}, 0).getFlatType());
    EXPECT_EQ(std::u16string(u"Unknown"), qvtest::wide(proxyTypeName(7)));
    EXPECT_EQ(std::u16string(u"SOCKS"), qvtest::wide(proxyTypeName(eProxySocks)));
}

TEST(JProxyDefTest, MatchesTreatsWhatTheReceiverLacksAsAWildcard)
{
    const uint32 ten1 = ipv4Of(10, 0, 0, 1);
    const uint32 ten2 = ipv4Of(10, 0, 0, 2);
    struct Case
    {
        const char* what;
        JProxyDef receiver;
        JProxyDef reported;
        bool matches;
    };
    // Type and port must always be equal, and matching names are compared without regard to case,
    // with addresses then ignored. An empty receiver field accepts anything, but the reported side
    // needs a name or an address. A named receiver needs a reported name, which is why "name
    // first, then IP" fails.
    const Case cases[] = {
        {"names differing in case, addresses ignored", proxyDefOf(eProxyHttp, u"Proxy.Example", ten1, {}, 80),
         proxyDefOf(eProxyHttp, u"proxy.EXAMPLE", ten2, loopbackIpv6(), 80), true},
        {"other type", proxyDefOf(eProxyHttp, u"p", 0, {}, 80), proxyDefOf(eProxySocks, u"p", 0, {}, 80), false},
        {"other port", proxyDefOf(eProxyHttp, u"p", 0, {}, 80), proxyDefOf(eProxyHttp, u"p", 0, {}, 81), false},
        {"empty receiver, reported with an address", proxyDefOf(eProxyHttp, u"", 0, {}, 80),
         proxyDefOf(eProxyHttp, u"", ten1, {}, 80), true},
        {"empty receiver, reported with a name only", proxyDefOf(eProxyHttp, u"", 0, {}, 80),
         proxyDefOf(eProxyHttp, u"p", 0, {}, 80), true},
        {"reported without any address", proxyDefOf(eProxyHttp, u"", 0, {}, 80), proxyDefOf(eProxyHttp, u"", 0, {}, 80),
         false},
        {"named receiver, reported without any address", proxyDefOf(eProxyHttp, u"p", 0, {}, 80),
         proxyDefOf(eProxyHttp, u"", 0, {}, 80), false},
        {"IP first, then name", proxyDefOf(eProxyHttp, u"", ten1, {}, 80), proxyDefOf(eProxyHttp, u"p", ten1, {}, 80),
         true},
        {"name first, then IP", proxyDefOf(eProxyHttp, u"p", ten1, {}, 80), proxyDefOf(eProxyHttp, u"", ten1, {}, 80),
         false},
        {"other IPv4", proxyDefOf(eProxyHttp, u"", ten1, {}, 80), proxyDefOf(eProxyHttp, u"", ten2, {}, 80), false},
        {"equal IPv6", proxyDefOf(eProxyHttp, u"", 0, loopbackIpv6(), 80),
         proxyDefOf(eProxyHttp, u"", ten1, loopbackIpv6(), 80), true},
        {"other IPv6", proxyDefOf(eProxyHttp, u"", 0, loopbackIpv6(), 80),
         proxyDefOf(eProxyHttp, u"", 0, documentationIpv6(), 80), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.matches, c.receiver.matches(c.reported)) << c.what;
}

TEST(JProxyDefTest, CompleteFromFillsOnlyWhatIsMissing)
{
    const JProxyDef full = proxyDefOf(eProxySocks, u"full", ipv4Of(10, 0, 0, 9), documentationIpv6(), 1080);

    JProxyDef empty = proxyDefOf(eProxyHttp, u"", 0, {}, 80);
    // Only the empty host and addresses are filled. Type and port stay HTTP and 80 although the
    // source is SOCKS on 1080.
    empty.completeFrom(full);
    EXPECT_EQ(proxyDefOf(eProxyHttp, u"full", ipv4Of(10, 0, 0, 9), documentationIpv6(), 80), empty);

    JProxyDef complete = proxyDefOf(eProxyHttp, u"own", ipv4Of(10, 0, 0, 1), loopbackIpv6(), 80);
    const JProxyDef before = complete;
    complete.completeFrom(full);
    EXPECT_EQ(before, complete);
}

TEST(JProxyDefTest, KeyOrderComparesIpv4AsAMachineOrderNumber)
{
    // 1.0.0.2 is dotted-before 2.0.0.1, yet as a number in network order its last
    // byte (2) is the most significant one here.
    const JProxyDef low = proxyDefOf(eProxyHttp, u"", ipv4Of(2, 0, 0, 1), {}, 80);
    const JProxyDef high = proxyDefOf(eProxyHttp, u"", ipv4Of(1, 0, 0, 2), {}, 80);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);

    std::map<JProxyDef, int> keys;
    // Six inserts give five keys because the sixth equals the second and overwrites its value. The
    // expected order puts "B" before "b", so the ordering tells case apart, unlike matches. It
    // also puts the IPv6 key after the port-2 key, and the SOCKS key last despite its empty host.
    keys[proxyDefOf(eProxySocks, u"", 0, {}, 1)] = 1;
    keys[proxyDefOf(eProxyHttp, u"b", 0, {}, 1)] = 2;
    keys[proxyDefOf(eProxyHttp, u"B", 0, {}, 1)] = 3;
    keys[proxyDefOf(eProxyHttp, u"b", 0, loopbackIpv6(), 1)] = 4;
    keys[proxyDefOf(eProxyHttp, u"b", 0, {}, 2)] = 5;
    keys[proxyDefOf(eProxyHttp, u"b", 0, {}, 1)] = 6;
    std::vector<int> order;
    for (const auto& entry : keys) order.push_back(entry.second);
    EXPECT_EQ((std::vector<int>{3, 6, 5, 4, 1}), order);
}

} // namespace
} // namespace sockets::jinet
