/*
 * Builds, prints, compares and merges proxy definitions. The host text takes the first present of
 * name, IPv4 and IPv6 and goes to the shared proxy text formatter. matches treats what this
 * definition lacks as a wildcard, and completeFrom fills those same gaps from another definition.
 * operator< and operator== compare every field exactly, so they can disagree with matches: a host
 * differing only in case is unequal but still matches.
 */
#include "sockets/JInet/Values/JProxyDef.h"

#include <algorithm>

#include "sockets/JInet/Values/JProxyEndpoint.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {

using jscheduler::isZeroIpv6;
using jscheduler::JDnsUtil;

JProxyDef::JProxyDef(const JProxyEndpoint& endpoint, jscheduler::Ipv4Address ipv4,
                     const jscheduler::Ipv6Address& ipv6)
    : type(endpoint.type), host(endpoint.host), ipv4(ipv4), ipv6(ipv6), port(endpoint.port)
{
}

QvString JProxyDef::getHostText() const
{
    // Brackets are added only when the IPv6 address is the text chosen, that is with no host name
    // and no IPv4 address.
    if (host.getLength() == 0 && ipv4 == 0 && !isZeroIpv6(ipv6)) return u"[" + JDnsUtil::ipv6ToString(ipv6) + u"]";
    return getPlainHostText();
}

QvString JProxyDef::getPlainHostText() const
{
    if (host.getLength() != 0) return host;
    if (ipv4 != 0) return JDnsUtil::ipv4ToString(ipv4);
    if (!isZeroIpv6(ipv6)) return JDnsUtil::ipv6ToString(ipv6);
    return u"<none>";
}

QvString JProxyDef::toString() const
{
    return formatProxyText(getHostText(), port, false);
}

QvString JProxyDef::toSpacedString() const
{
    return formatProxyText(getHostText(), port, true);
}

int32 JProxyDef::getFlatType() const
{
    return type == eProxyHttp || type == eProxySocks ? type : eProxyNone;
}

bool JProxyDef::matches(const JProxyDef& other) const
{
    if (type != other.type || port != other.port) return false;
    // An other definition with no name and no address never matches, even when this one is just as
    // empty.
    if (other.host.getLength() == 0 && other.ipv4 == 0 && isZeroIpv6(other.ipv6)) return false;
    if (host.getLength() != 0) return host.compareNoCase(other.host).getCode() == QvStatus::eEqualTo;
    // With no host name here, an IPv4 of 0 here accepts any IPv4 of the other, and the IPv6 check
    // below works the same way.
    if (ipv4 != 0 && ipv4 != other.ipv4) return false;
    return isZeroIpv6(ipv6) || ipv6 == other.ipv6;
}

void JProxyDef::completeFrom(const JProxyDef& other)
{
    if (host.getLength() == 0) host = other.host;
    if (ipv4 == 0) ipv4 = other.ipv4;
    if (isZeroIpv6(ipv6)) ipv6 = other.ipv6;
}

bool JProxyDef::operator<(const JProxyDef& other) const
{
    if (type != other.type) return type < other.type;
    if (!(host == other.host)) return host < other.host;
    if (ipv4 != other.ipv4) return ipv4 < other.ipv4;
    if (ipv6 != other.ipv6) return std::lexicographical_compare(ipv6.begin(), ipv6.end(), other.ipv6.begin(),
                                                                other.ipv6.end());
    return port < other.port;
}

bool JProxyDef::operator==(const JProxyDef& other) const
{
    return type == other.type && host == other.host && ipv4 == other.ipv4 && ipv6 == other.ipv6 &&
           port == other.port;
}

} // namespace sockets::jinet
