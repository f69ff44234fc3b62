#pragma once
// The socket address handed to sockets: 128 bytes in the Windows SOCKADDR_STORAGE
// layout (family 2 or 23 at offset 0, big-endian port at 2, IPv4 at 4, IPv6 at 8,
// every other byte zero). It becomes a Linux sockaddr only inside the platform's
// socket calls, which take getAddress().

#include "platform/net/SocketAddress.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jscheduler {

class JSocketAddress
{
public:
    // Family 0, every byte zero.
    JSocketAddress() = default;
    // Takes an address as the platform's socket calls answer it (accept,
    // getpeername, getsockname).
    explicit JSocketAddress(const platform::net::SocketAddress& address) : _address(address) {}

    // Ports are given and answered in host order.
    void setIpv4(Ipv4Address address, uint16 port);
    void setIpv6(const Ipv6Address& address, uint16 port);
    // Back to family 0, every byte zero.
    void clear() { _address.clear(); }

    // 2 (IPv4), 23 (IPv6), or anything else for an unknown address.
    int32 getFamily() const { return _address.family(); }
    // 0 unless the family is 2 or 23.
    uint16 getPort() const { return _address.port(); }
    // 16 for family 2, 28 for family 23, else 128.
    int32 getLength() const { return _address.length(); }
    // 0 unless the family is 2.
    Ipv4Address getIpv4() const { return _address.ipv4(); }
    // All zero unless the family is 23.
    Ipv6Address getIpv6() const { return _address.ipv6(); }

    // "10.0.0.1:80", "[::1]:443"; "<unknown>" for another family.
    QvString toString() const;

    const platform::net::SocketAddress& getAddress() const { return _address; }
    platform::net::SocketAddress& getAddress() { return _address; }

    bool operator==(const JSocketAddress&) const = default;

private:
    platform::net::SocketAddress _address;
};

} // namespace sockets::jscheduler
