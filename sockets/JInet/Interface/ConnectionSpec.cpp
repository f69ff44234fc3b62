/*
 * Turns a flat connection record's method code and proxy address into display text.
 */
#include "sockets/JInet/Interface/ConnectionSpec.h"

#include "sockets/JInet/Interface/ConnectionSpecNames.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {

const QvChar* ConnectionSpec::getMethodName() const
{
    return getConnectionMethodName(method);
}

QvString ConnectionSpec::getProxyText() const
{
    const bool isIpv6 = (flags & kFlagIpv6) != 0;
    const QvString address =
        isIpv6 ? jscheduler::JDnsUtil::ipv6ToString(proxyIpv6) : jscheduler::JDnsUtil::ipv4ToString(proxyIpv4);
    if (proxyHost.getLength() != 0) return proxyHost + u"<" + address + u">";
    // With a host name, the IPv6 address is not bracketed, as in "proxy<::1>".
    if (isIpv6) return u"[" + address + u"]";
    return address;
}

} // namespace sockets::jinet
