/*
 * Checks ConnectionSpec's defaults, its proxy text and the name tables for connection methods,
 * proxy types and auth schemes. Each test sets public fields directly, calls the helper under
 * test, and compares its text, widened by qvtest::wide, with an expected UTF-16 string.
 */
#include "sockets/JInet/Interface/ConnectionSpec.h"

#include <gtest/gtest.h>

#include <string>

#include "sockets/JInet/Interface/ConnectionSpecNames.h"
#include "tests/support/WideText.h"

namespace {

using sockets::jinet::ConnectionSpec;
using sockets::jinet::ProxyAuthRecord;

// The address 10.0.0.1 in network order (first byte lowest in memory).
constexpr uint32 kTenZeroZeroOne = 0x0100000A;

// Builds ::1 as a zeroed 16-byte address with only the last byte set to 1.
sockets::jscheduler::Ipv6Address loopbackIpv6()
{
    sockets::jscheduler::Ipv6Address address = {};
    address[15] = 1;
    return address;
}

TEST(ConnectionSpecTest, ANewSpecKnowsNothing)
{
    // Every field of a default spec is zero or empty except two: protocol starts at -1 and
    // proxyType at kProxyNone.
    const ConnectionSpec spec;
    EXPECT_EQ(spec.method, 0u);
    EXPECT_EQ(spec.protocol, -1);
    EXPECT_EQ(spec.targetPort, 0);
    EXPECT_EQ(spec.proxyPort, 0);
    EXPECT_EQ(spec.proxyIpv4, 0u);
    EXPECT_TRUE(sockets::jscheduler::isZeroIpv6(spec.proxyIpv6));
    EXPECT_EQ(spec.proxyHost.getLength(), 0u);
    EXPECT_EQ(spec.proxyType, ConnectionSpec::kProxyNone);
    EXPECT_EQ(spec.scoreTotal, 0u);
    EXPECT_EQ(spec.flags, 0u);
    EXPECT_EQ(spec.history, sockets::jinet::JDetectorsHistory(0, 0));
    EXPECT_EQ(spec.auth.status, 0u);
    EXPECT_EQ(spec.auth.scheme, 0);
    EXPECT_EQ(spec.auth.credentialKind, 0u);
    EXPECT_EQ(spec.auth.text.getLength(), 0u);
    EXPECT_EQ(spec.stageKinds, 0u);
    EXPECT_TRUE(spec.roundTripTimes.empty());
}

TEST(ConnectionSpecTest, TheProxyTextShowsTheHostAndTheAddressOfTheFlaggedFamily)
{
    struct Case
    {
        const QvChar* host;
        uint32 flags;
        std::u16string text;
    };
    // With a host the text is host<address>. Without one it is the address alone, and only in that
    // bare form is an IPv6 address bracketed. So host "proxy" with kFlagIpv6 gives proxy<::1>,
    // while an empty host with kFlagIpv6 gives [::1].
    const Case cases[] = {
        {u"proxy", 0, u"proxy<10.0.0.1>"},
        {u"proxy", ConnectionSpec::kFlagIpv6, u"proxy<::1>"},
        {u"", 0, u"10.0.0.1"},
        {u"", ConnectionSpec::kFlagIpv6, u"[::1]"},
        // Only the IPv6 bit chooses the family.
        {u"", ConnectionSpec::kFlagByDnsName, u"10.0.0.1"},
        {u"", ConnectionSpec::kFlagByDnsName | ConnectionSpec::kFlagIpv6, u"[::1]"},
    };
    for (const Case& c : cases) {
        ConnectionSpec spec;
        spec.proxyHost = c.host;
        spec.flags = c.flags;
        // Both families are filled in every case, so the expected text shows which one the flags
        // picked.
        spec.proxyIpv4 = kTenZeroZeroOne;
        spec.proxyIpv6 = loopbackIpv6();
        // The host and flags are streamed into the failure message so a failing case can be told
        // apart.
        EXPECT_EQ(qvtest::wide(spec.getProxyText()), c.text) << qvtest::utf8(c.host) << " flags " << c.flags;
    }

    // Nothing known: the zero IPv4 address.
    EXPECT_EQ(qvtest::wide(ConnectionSpec().getProxyText()), u"0.0.0.0");
}

TEST(ConnectionSpecTest, CodesHaveTheirNamesAndEverythingElseIsUnknownOrNone)
{
    // Only the single codes 1, 2, 4, 8 and 32 have names. Zero, 16, all bits set and the
    // combination 3 (Direct plus HTTP proxy) all read Unknown, so a mix of named bits names
    // neither.
    const std::pair<uint32, std::u16string> methods[] = {
        {1, u"Direct"},  {2, u"via HTTP proxy"}, {4, u"via SOCKS proxy"}, {8, u"via transparent HTTP proxy"},
        {32, u"SSL"},    {0, u"Unknown"},        {16, u"Unknown"},        {3, u"Unknown"},
        {0xFFFFFFFF, u"Unknown"},
    };
    for (const auto& [method, name] : methods) {
        EXPECT_EQ(qvtest::wide(sockets::jinet::getConnectionMethodName(method)), name) << method;
        // The member getMethodName must agree with the free function for every code.
        ConnectionSpec spec;
        spec.method = method;
        EXPECT_EQ(qvtest::wide(spec.getMethodName()), name) << method;
    }

    // Only 1 and 2 have names. Any other type, including -1, reads None rather than Unknown.
    const std::pair<int32, std::u16string> proxyTypes[] = {
        {1, u"HTTP"}, {2, u"SOCKS"}, {0, u"None"}, {3, u"None"}, {-1, u"None"},
    };
    for (const auto& [type, name] : proxyTypes) {
        EXPECT_EQ(qvtest::wide(sockets::jinet::getProxyTypeName(type)), name) << type;
    }

    const std::pair<int32, std::u16string> schemes[] = {
        {1, u"Basic"},     {2, u"Digest"},   {3, u"NTLM"},     {4, u"Kerberos"},
        {5, u"Negotiate"}, {0, u"Unknown"},  {6, u"Unknown"},  {-1, u"Unknown"},
    };
    for (const auto& [scheme, name] : schemes) {
        // getAuthSchemeName takes the whole record, but only its scheme is set here, so the name
        // can come from the scheme alone.
        ProxyAuthRecord record;
        record.scheme = scheme;
        EXPECT_EQ(qvtest::wide(sockets::jinet::getAuthSchemeName(record)), name) << scheme;
    }
}

} // namespace
