/*
 * Fills and prints the socket address. The setters pass host-order ports to the platform address,
 * and toString picks the text form by family.
 */
#include "sockets/JScheduler/JSocketAddress.h"

#include "platform/net/WinSockTypes.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jscheduler {

void JSocketAddress::setIpv4(Ipv4Address address, uint16 port)
{
    _address.setIpv4(address, port);
}

void JSocketAddress::setIpv6(const Ipv6Address& address, uint16 port)
{
    _address.setIpv6(address, port);
}

QvString JSocketAddress::toString() const
{
    QvString text;
    switch (getFamily())
    {
    case platform::net::kAfInet:
        text.format(u"%s:%u", JDnsUtil::ipv4ToString(getIpv4()).getText(), static_cast<uint32>(getPort()));
        break;
    case platform::net::kAfInet6:
        // IPv6 text goes in brackets so that the port's colon stays apart from the address's own
        // colons, as in "[::1]:443".
        text.format(u"[%s]:%u", JDnsUtil::ipv6ToString(getIpv6()).getText(), static_cast<uint32>(getPort()));
        break;
    default:
        text = u"<unknown>";
        break;
    }
    return text;
}

} // namespace sockets::jscheduler
