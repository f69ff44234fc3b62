/*
 * Gives connection methods and sources their log names, and converts between JConnectionSpec and
 * the flat ConnectionSpec. Unknown methods normalize to 0, and protocols outside 0 to 3 are
 * dropped in both directions. The score travels only as its total, so reading it back gives that
 * total as the score with zero hits. Each spec read from the flat form is marked Manual.
 */
#include "sockets/JInet/Values/JConnectionSpec.h"

#include "sockets/JInet/Interface/ConnectionSpec.h"

namespace sockets::jinet {

namespace {

constexpr int32 kHighestProtocol = 3;

bool isProtocolIndex(int32 protocol)
{
    return protocol >= 0 && protocol <= kHighestProtocol;
}

JProxyType proxyTypeOfFlat(int32 flatType)
{
    // Flat types other than HTTP and SOCKS become no proxy.
    return flatType == eProxyHttp || flatType == eProxySocks ? static_cast<JProxyType>(flatType) : eProxyNone;
}

} // namespace

const QvChar* connectionMethodName(uint32 method)
{
    switch (method) {
    case ConnectionSpec::kMethodDirect: return u"Direct";
    case ConnectionSpec::kMethodHttpProxy: return u"Proxy";
    case ConnectionSpec::kMethodSocksProxy: return u"SOCKS";
    case ConnectionSpec::kMethodTransparentHttpProxy: return u"Transparent";
    case ConnectionSpec::kMethodSsl: return u"SSL";
    // An unknown method gets a name instead of an error, so logging never fails.
    default: return u"none";
    }
}

uint32 normalizeConnectionMethod(uint32 method)
{
    switch (method) {
    case ConnectionSpec::kMethodDirect:
    case ConnectionSpec::kMethodHttpProxy:
    case ConnectionSpec::kMethodSocksProxy:
    case ConnectionSpec::kMethodTransparentHttpProxy:
    case ConnectionSpec::kMethodSsl: return method;
    // 0 stands for an unknown method.
    default: return 0;
    }
}

const QvChar* specSourceName(int32 source)
{
    switch (source) {
    case eSpecSourceManual: return u"Manual";
    case eSpecSourceLastGood: return u"LastGood";
    case eSpecSourceActive: return u"Active";
    case eSpecSourceCda: return u"CDA";
    default: return u"unknown";
    }
}

std::shared_ptr<ConnectionSpec> JConnectionSpec::toConnectionSpec() const
{
    auto flat = std::make_shared<ConnectionSpec>();
    // An unknown method leaves the flat default in place, as does a protocol outside 0 to 3.
    if (normalizeConnectionMethod(method) != 0) flat->method = method;
    if (isProtocolIndex(protocol)) flat->protocol = protocol;
    flat->targetPort = targetPort;
    flat->flags = (byDnsName ? ConnectionSpec::kFlagByDnsName : 0) | (ipv6 ? ConnectionSpec::kFlagIpv6 : 0);
    // The proxy fields are copied only when a proxy type is set; otherwise the flat defaults stay.
    if (proxy.type != eProxyNone) {
        flat->proxyType = proxy.getFlatType();
        flat->proxyHost = proxy.host;
        flat->proxyIpv4 = proxy.ipv4;
        flat->proxyIpv6 = proxy.ipv6;
        flat->proxyPort = proxy.port;
    }
    // Example: a score of {100, 1} is written as 101.
    flat->scoreTotal = score.getTotal();
    flat->history = history;
    flat->auth = authInfo.toFlatRecord();
    return flat;
}

JConnectionSpec JConnectionSpec::fromConnectionSpec(const ConnectionSpec& flat)
{
    JConnectionSpec spec;
    spec.method = normalizeConnectionMethod(flat.method);
    // Example: a flat protocol of 7 reads back as kNoProtocol.
    spec.protocol = isProtocolIndex(flat.protocol) ? static_cast<uint8>(flat.protocol) : kNoProtocol;
    spec.targetPort = flat.targetPort;
    spec.byDnsName = (flat.flags & ConnectionSpec::kFlagByDnsName) != 0;
    spec.ipv6 = (flat.flags & ConnectionSpec::kFlagIpv6) != 0;
    spec.proxy.type = proxyTypeOfFlat(flat.proxyType);
    // The host fields are copied whatever the type, even when the type became none.
    spec.proxy.host = flat.proxyHost;
    spec.proxy.ipv4 = flat.proxyIpv4;
    spec.proxy.ipv6 = flat.proxyIpv6;
    spec.proxy.port = flat.proxyPort;
    // The flat total counts as a signed number, so a negative one gives 0.
    spec.score.adjust(static_cast<int32>(flat.scoreTotal));
    spec.history = flat.history;
    spec.authInfo = JSpecAuthInfo::fromFlatRecord(flat.auth);
    // Every spec made here is marked Manual, whatever source it had before it was flattened.
    spec.source = eSpecSourceManual;
    return spec;
}

} // namespace sockets::jinet
