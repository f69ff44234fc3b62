#pragma once
// The address values of name resolution: an IPv4 address is the four bytes in
// network order held in a uint32 (first byte lowest in memory, 0 for none); an
// IPv6 address is 16 bytes in network order (all zero for none). Lists keep the
// order in which the system resolver answered.

#include <vector>

#include "platform/net/SocketAddress.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

using Ipv4Address = uint32;
using Ipv6Address = platform::net::SocketAddress::Ipv6Bytes;
using Ipv4List = std::vector<Ipv4Address>;
using Ipv6List = std::vector<Ipv6Address>;

// True for the all-zero IPv6 address, which stands for "no address".
inline bool isZeroIpv6(const Ipv6Address& address)
{
    for (uint8 byte : address)
        if (byte != 0) return false;
    return true;
}

} // namespace sockets::jscheduler
