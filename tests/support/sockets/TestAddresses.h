#pragma once
// Address values for the tests of name resolution and addresses.

#include <cstring>

#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jscheduler::test {

// a.b.c.d as the uint32 in network order that the resolution code uses.
inline Ipv4Address ipv4Of(uint8 a, uint8 b, uint8 c, uint8 d)
{
    const uint8 bytes[4] = {a, b, c, d};
    Ipv4Address address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

// ::1
inline Ipv6Address loopbackIpv6()
{
    Ipv6Address address{};
    address[15] = 1;
    return address;
}

} // namespace sockets::jscheduler::test
