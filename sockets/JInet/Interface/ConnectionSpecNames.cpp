/*
 * Maps the numeric codes of a flat connection record to fixed words for logs and reports. Each
 * function returns a string literal, which has static storage, so callers may keep the pointer.
 */
#include "sockets/JInet/Interface/ConnectionSpecNames.h"

#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/ProxyAuthRecord.h"

namespace sockets::jinet {

const QvChar* getConnectionMethodName(uint32 method)
{
    // Matches exact values only, so a combination of bits such as 3 (Direct plus HTTP proxy) reads
    // "Unknown".
    switch (method) {
    case ConnectionSpec::kMethodDirect: return u"Direct";
    case ConnectionSpec::kMethodHttpProxy: return u"via HTTP proxy";
    case ConnectionSpec::kMethodSocksProxy: return u"via SOCKS proxy";
    case ConnectionSpec::kMethodTransparentHttpProxy: return u"via transparent HTTP proxy";
    case ConnectionSpec::kMethodSsl: return u"SSL";
    default: return u"Unknown";
    }
}

const QvChar* getProxyTypeName(int32 proxyType)
{
    // kProxyNone has no case of its own; it and unexpected values such as -1 read "None".
    switch (proxyType) {
    case ConnectionSpec::kProxyHttp: return u"HTTP";
    case ConnectionSpec::kProxySocks: return u"SOCKS";
    default: return u"None";
    }
}

const QvChar* getAuthSchemeName(const ProxyAuthRecord& record)
{
    // Scheme values without a case, such as 0 or 6, read "Unknown".
    switch (record.scheme) {
    case ProxyAuthRecord::kSchemeBasic: return u"Basic";
    case ProxyAuthRecord::kSchemeDigest: return u"Digest";
    case ProxyAuthRecord::kSchemeNtlm: return u"NTLM";
    case ProxyAuthRecord::kSchemeKerberos: return u"Kerberos";
    case ProxyAuthRecord::kSchemeNegotiate: return u"Negotiate";
    default: return u"Unknown";
    }
}

} // namespace sockets::jinet
