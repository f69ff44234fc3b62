/*
 * Builds proxy endpoints from a host text, an IPv4 address or a resolved definition, and prints
 * and orders them. Every constructor stores the host text without brackets. getHostText adds them
 * only for a numeric IPv6 text, so an IPv6 host prints as "[::1]:8080" while the stored text stays
 * comparable.
 */
#include "sockets/JInet/Values/JProxyEndpoint.h"

#include "sockets/JInet/Values/JProxyDef.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {

using jscheduler::JDnsUtil;

JProxyEndpoint::JProxyEndpoint(JProxyType type, const QvString& host, uint16 port)
    : type(type), host(host), port(port)
{
}

JProxyEndpoint::JProxyEndpoint(JProxyType type, jscheduler::Ipv4Address ipv4, uint16 port)
    : type(type), host(JDnsUtil::ipv4ToString(ipv4)), port(port)
{
}

JProxyEndpoint::JProxyEndpoint(const JProxyDef& def) : type(def.type), host(def.getPlainHostText()), port(def.port)
{
}

QvString JProxyEndpoint::getHostText() const
{
    if (JDnsUtil::isIpv6Address(host).getCode() == QvStatus::eYes) return u"[" + host + u"]";
    return host;
}

QvString JProxyEndpoint::toString() const
{
    return formatProxyText(getHostText(), port, false);
}

QvString JProxyEndpoint::toSpacedString() const
{
    return formatProxyText(getHostText(), port, true);
}

bool JProxyEndpoint::operator<(const JProxyEndpoint& other) const
{
    if (type != other.type) return type < other.type;
    if (!(host == other.host)) return host < other.host;
    return port < other.port;
}

} // namespace sockets::jinet
