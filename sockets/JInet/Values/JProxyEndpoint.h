#pragma once
// A proxy as a source names it, before resolution: type, host text (a DNS name, a
// dotted IPv4 text or an IPv6 literal without brackets) and port. A plain value; the
// ordering key of sets of endpoints.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Values/JProxyType.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jinet {

struct JProxyDef;

struct JProxyEndpoint
{
    JProxyEndpoint() = default;
    JProxyEndpoint(JProxyType type, const QvString& host, uint16 port);
    // The host text is the dotted text of the address (network order).
    JProxyEndpoint(JProxyType type, jscheduler::Ipv4Address ipv4, uint16 port);
    // Type and port of the def; its host text without brackets.
    explicit JProxyEndpoint(const JProxyDef& def);

    // The host text, in square brackets when it is a numeric IPv6 address.
    QvString getHostText() const;
    // "<host text>:<port>" and "<host text> : <port>", cut at 64 characters.
    QvString toString() const;
    QvString toSpacedString() const;

    // By type, then host (case-sensitive), then port.
    bool operator<(const JProxyEndpoint& other) const;

    JProxyType type = eProxyNone;
    QvString host;
    uint16 port = 0;
};

} // namespace sockets::jinet
