/*
 * Checks the two-way conversion between JConnectionSpec and the flat ConnectionSpec record.
 * toConnectionSpec returns a shared flat record, and the static fromConnectionSpec builds a value
 * back from a flat record. Each test sets a few fields on one side, converts, and reads the other
 * side. Unknown methods and protocols, out-of-range score totals, proxy types and authentication
 * statuses are expected to collapse to neutral values, while text fields pass through.
 */
#include "sockets/JInet/Values/JConnectionSpec.h"

#include <gtest/gtest.h>

#include <string>

#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::test::ipv4Of;
using jscheduler::test::loopbackIpv6;
using qvtest::utf8;

TEST(JConnectionSpecTest, MethodAndProtocolCrossOnlyWhenTheyAreKnownValues)
{
    struct Case
    {
        uint32 method;
        uint8 protocol;
        uint32 flatMethod;
        int32 flatProtocol;
    };
    // A default-constructed flat record supplies the expected values for pairs that do not cross,
    // so the rows do not hard-code the flat defaults.
    const ConnectionSpec flatDefaults;
    // Method 34 is not one of the single values named in the last test, so that row expects the
    // flat defaults. Both fallback rows also change the protocol, so they do not show whether an
    // unknown protocol alone is enough to fall back.
    const Case cases[] = {
        {1, 0, 1, 0},
        {32, 3, 32, 3},
        {8, 1, 8, 1},
        {34, 4, flatDefaults.method, flatDefaults.protocol},
        {0, 255, flatDefaults.method, flatDefaults.protocol},
    };
    for (const Case& c : cases) {
        JConnectionSpec spec;
        spec.method = c.method;
        spec.protocol = c.protocol;
        const std::shared_ptr<ConnectionSpec> flat = spec.toConnectionSpec();
        EXPECT_EQ(c.flatMethod, flat->method) << "method " << c.method;
        EXPECT_EQ(c.flatProtocol, flat->protocol) << "protocol " << int(c.protocol);
    }

    struct BackCase
    {
        uint32 flatMethod;
        int32 flatProtocol;
        uint32 method;
        uint8 protocol;
    };
    // Unknown flat pairs come back as method 0 and protocol 255, as with 34/7 and with 16/-1 (16
    // also prints as "none" below). Known pairs such as 4/2 and 2/3 return unchanged.
    const BackCase backCases[] = {{34, 7, 0, 255}, {4, 2, 4, 2}, {16, -1, 0, 255}, {2, 3, 2, 3}};
    for (const BackCase& c : backCases) {
        ConnectionSpec flat;
        flat.method = c.flatMethod;
        flat.protocol = c.flatProtocol;
        const JConnectionSpec spec = JConnectionSpec::fromConnectionSpec(flat);
        EXPECT_EQ(c.method, spec.method) << "flat method " << c.flatMethod;
        EXPECT_EQ(c.protocol, spec.protocol) << "flat protocol " << c.flatProtocol;
        // fromConnectionSpec marks every value it builds as a manual source.
        EXPECT_EQ(eSpecSourceManual, spec.source);
    }
}

TEST(JConnectionSpecTest, ScoreBecomesItsTotalAndComesBackWithoutHits)
{
    JConnectionSpec spec;
    // The flat record keeps only the sum, so FidelityScore(200, 3) crosses as a total of 200 + 3 =
    // 203.
    spec.score = FidelityScore(200, 3);
    EXPECT_EQ(203u, spec.toConnectionSpec()->scoreTotal);

    struct Case
    {
        uint32 flatTotal;
        FidelityScore score;
    };
    // Reading back puts the whole total in the first part and 0 in the second, so {200, 3} returns
    // as {203, 0}. The total static_cast<uint32>(-5), which is 4294967291, is expected to come
    // back as {0, 0}.
    const Case cases[] = {{203, {203, 0}}, {0, {0, 0}}, {static_cast<uint32>(-5), {0, 0}}};
    for (const Case& c : cases) {
        ConnectionSpec flat;
        flat.scoreTotal = c.flatTotal;
        EXPECT_EQ(c.score, JConnectionSpec::fromConnectionSpec(flat).score) << "flat total " << c.flatTotal;
    }
}

TEST(JConnectionSpecTest, ProxyReachesTheFlatRecordOnlyWithAType)
{
    JConnectionSpec spec;
    spec.targetPort = 443;
    spec.byDnsName = true;
    spec.proxy.host = u"proxy.example";
    spec.proxy.ipv4 = ipv4Of(10, 0, 0, 1);
    spec.proxy.port = 8080;
    // With the type still eProxyNone, no proxy field reaches the flat record, but the target port
    // and the byDnsName flag still do.
    std::shared_ptr<ConnectionSpec> flat = spec.toConnectionSpec();
    EXPECT_EQ(0, flat->proxyType);
    EXPECT_EQ(0u, flat->proxyHost.getLength());
    EXPECT_EQ(0u, flat->proxyIpv4);
    EXPECT_EQ(0, flat->proxyPort);
    EXPECT_EQ(443, flat->targetPort);
    EXPECT_EQ(ConnectionSpec::kFlagByDnsName, flat->flags);

    // Once a type is set, every proxy field crosses: SOCKS becomes flat type 2, ipv6 adds
    // kFlagIpv6 beside kFlagByDnsName, and the history is copied whole.
    spec.proxy.type = eProxySocks;
    spec.proxy.ipv6 = loopbackIpv6();
    spec.ipv6 = true;
    spec.history = JDetectorsHistory(JDetectorsHistory::kWpad, 2);
    flat = spec.toConnectionSpec();
    EXPECT_EQ(2, flat->proxyType);
    EXPECT_EQ("proxy.example", utf8(flat->proxyHost));
    EXPECT_EQ(ipv4Of(10, 0, 0, 1), flat->proxyIpv4);
    EXPECT_EQ(loopbackIpv6(), flat->proxyIpv6);
    EXPECT_EQ(8080, flat->proxyPort);
    EXPECT_EQ(ConnectionSpec::kFlagByDnsName | ConnectionSpec::kFlagIpv6, flat->flags);
    EXPECT_EQ(spec.history, flat->history);

    // Read back, the fields come whatever the type.
    ConnectionSpec typeless;
    typeless.proxyHost = u"kept.example";
    typeless.proxyPort = 3128;
    typeless.flags = ConnectionSpec::kFlagIpv6;
    const JConnectionSpec back = JConnectionSpec::fromConnectionSpec(typeless);
    EXPECT_EQ(eProxyNone, back.proxy.type);
    EXPECT_EQ("kept.example", utf8(back.proxy.host));
    EXPECT_EQ(3128, back.proxy.port);
    EXPECT_FALSE(back.byDnsName);
    EXPECT_TRUE(back.ipv6);

    // An out-of-range flat type such as 9 reads back as eProxyNone, while 1 is HTTP, matching the
    // 1 and 2 that getFlatType produces.
    typeless.proxyType = 9;
    EXPECT_EQ(eProxyNone, JConnectionSpec::fromConnectionSpec(typeless).proxy.type);
    typeless.proxyType = 1;
    EXPECT_EQ(eProxyHttp, JConnectionSpec::fromConnectionSpec(typeless).proxy.type);
}

TEST(JConnectionSpecTest, AuthenticationRecordsAreNormalisedBothWays)
{
    struct Case
    {
        int32 status;
        int32 scheme;
        int32 credentialKind;
        int32 expectedStatus;
        int32 expectedScheme;
        int32 expectedKind;
    };
    // Only statuses 407 and 401 keep their scheme and kind. For 200, 0 and 403, all three are
    // expected to be 0 in both directions.
    const Case cases[] = {
        {407, 1, 2, 407, 1, 2}, {401, 5, 1, 401, 5, 1}, {200, 6, 3, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},     {403, -1, 4, 0, 0, 0},  {407, 4, 2, 407, 4, 2},
    };
    for (const Case& c : cases) {
        JConnectionSpec spec;
        spec.authInfo.status = c.status;
        spec.authInfo.scheme = c.scheme;
        spec.authInfo.credentialKind = c.credentialKind;
        spec.authInfo.challengeText = u"Basic realm=\"corp\"";
        const std::shared_ptr<ConnectionSpec> flat = spec.toConnectionSpec();
        EXPECT_EQ(static_cast<uint32>(c.expectedStatus), flat->auth.status) << "status " << c.status;
        EXPECT_EQ(c.expectedScheme, flat->auth.scheme) << "scheme " << c.scheme;
        EXPECT_EQ(static_cast<uint32>(c.expectedKind), flat->auth.credentialKind) << "kind " << c.credentialKind;
        // The challenge text is copied even when the numbers are zeroed, as in the row with status
        // 200.
        EXPECT_EQ("Basic realm=\"corp\"", utf8(flat->auth.text));

        ConnectionSpec raw;
        raw.auth.status = static_cast<uint32>(c.status);
        raw.auth.scheme = c.scheme;
        raw.auth.credentialKind = static_cast<uint32>(c.credentialKind);
        const JSpecAuthInfo back = JConnectionSpec::fromConnectionSpec(raw).authInfo;
        EXPECT_EQ(c.expectedStatus, back.status);
        EXPECT_EQ(c.expectedScheme, back.scheme);
        EXPECT_EQ(c.expectedKind, back.credentialKind);
    }
}

TEST(JConnectionSpecTest, NamesOfMethodsAndSources)
{
    struct Case
    {
        uint32 method;
        const char* name;
    };
    // Only the single values 1, 2, 4, 8 and 32 have names. 3, which is 1 | 2, and 16 both print as
    // "none".
    for (const Case& c : {Case{1, "Direct"}, Case{2, "Proxy"}, Case{4, "SOCKS"}, Case{8, "Transparent"},
                          Case{32, "SSL"}, Case{3, "none"}, Case{16, "none"}}) {
        EXPECT_EQ(c.name, utf8(connectionMethodName(c.method)));
    }
    EXPECT_EQ("Manual", utf8(specSourceName(1)));
    EXPECT_EQ("LastGood", utf8(specSourceName(2)));
    EXPECT_EQ("Active", utf8(specSourceName(3)));
    EXPECT_EQ("CDA", utf8(specSourceName(4)));
    EXPECT_EQ("unknown", utf8(specSourceName(0)));
}

} // namespace
} // namespace sockets::jinet
