#pragma once
// This machine's own IP addresses (what GetAdaptersAddresses lists as unicast
// addresses): the IPv4 and IPv6 addresses of every interface that is up, read
// with getifaddrs, loopback included, in the order the kernel lists them. The
// ports of the answered addresses are 0.
//
// Tests put a source of their own in place of the machine's, so that nothing
// depends on this machine's interfaces.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/net/SocketAddress.h"

namespace platform::net {

// 0 and the addresses (families 2 and 23), or the Win32 error of the source
// (addresses untouched).
std::uint32_t getHostAddresses(std::vector<SocketAddress>& addresses);

// The first IPv4 address outside 127.0.0.0/8 in network byte order (as
// SocketAddress::ipv4 holds it), else 127.0.0.1: the address a proxy script's
// myIpAddress() answers.
std::uint32_t primaryIpv4Address();

// true for an address in 127.0.0.0/8 (ipv4 in network byte order).
bool isIpv4Loopback(std::uint32_t ipv4);

// A source answers 0 and the addresses, or a Win32 error. An empty source
// restores the machine's; answers the previous one (empty when it was the
// machine's).
using HostAddressSource = std::function<std::uint32_t(std::vector<SocketAddress>& addresses)>;
HostAddressSource setHostAddressSourceForTesting(HostAddressSource source);

}  // namespace platform::net
