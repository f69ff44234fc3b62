#pragma once
// A proxy with its addresses: the key under which proxy discovery gathers reports of
// one proxy, and the proxy of a connection record. A plain value. Addresses are in
// network order; 0 and the all-zero IPv6 address mean "none". The proxy is present
// wherever the type is not eProxyNone.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Values/JProxyType.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jinet {

struct JProxyEndpoint;

struct JProxyDef
{
    JProxyDef() = default;
    // Type, host text and port of the endpoint, with the two addresses.
    JProxyDef(const JProxyEndpoint& endpoint, jscheduler::Ipv4Address ipv4, const jscheduler::Ipv6Address& ipv6);

    // The host name; else the dotted IPv4 text; else "[<IPv6 text>]"; else "<none>".
    QvString getHostText() const;
    // The same without the brackets around an IPv6 text.
    QvString getPlainHostText() const;
    // "<host text>:<port>" for descriptions and logs, and "<host text> : <port>" for
    // log lines and credentials keys; both cut at 64 characters.
    QvString toString() const;
    QvString toSpacedString() const;
    // 1 for HTTP, 2 for SOCKS, 0 for anything else: the type of a flat record.
    int32 getFlatType() const;

    // Whether the other def names the same proxy, what this one lacks counting as
    // a wildcard: same type and port; the other must carry a name or an address; a
    // host name here matches only an equal name (ignoring case), whatever the
    // addresses; else a non-zero IPv4 here must equal the other's, and a non-zero
    // IPv6 here must equal the other's. Not symmetric.
    bool matches(const JProxyDef& other) const;
    // Takes the host, IPv4 and IPv6 this one lacks from the other; type and port stay.
    void completeFrom(const JProxyDef& other);

    // The key order of proxy collections: type, host name (case-sensitive), IPv4 as a
    // machine-order number (not dotted order), IPv6 byte by byte, port.
    bool operator<(const JProxyDef& other) const;
    bool operator==(const JProxyDef& other) const;

    JProxyType type = eProxyNone;
    QvString host;
    jscheduler::Ipv4Address ipv4 = 0;
    jscheduler::Ipv6Address ipv6{};
    uint16 port = 0;
};

} // namespace sockets::jinet
