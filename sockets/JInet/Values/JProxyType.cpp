/*
 * Names proxy types and formats the proxy text shared by endpoints and definitions. formatLimited
 * caps the result at 64 characters, and %hu prints the port as unsigned.
 */
#include "sockets/JInet/Values/JProxyType.h"

namespace sockets::jinet {

const QvChar* proxyTypeName(int32 type)
{
    switch (type) {
    case eProxyNone: return u"None";
    case eProxyHttp: return u"HTTP";
    case eProxySocks: return u"SOCKS";
    default: return u"Unknown";
    }
}

QvString formatProxyText(const QvString& hostText, uint16 port, bool spaced)
{
    constexpr int32 kMaximumLength = 64;
    QvString text;
    text.formatLimited(kMaximumLength, spaced ? u"%s : %hu" : u"%s:%hu", hostText.getText(), port);
    return text;
}

} // namespace sockets::jinet
