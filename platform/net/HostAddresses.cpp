/*
 * Lists the machine's own IPv4 and IPv6 addresses and picks the first usable IPv4 one. The
 * addresses come from getifaddrs or from a function that tests install through a process-wide
 * InjectedFunction. getHostAddresses copies that function out of its lock before calling it, and
 * always fills a local vector, so the caller's vector changes only on success; primaryIpv4Address
 * builds on it.
 */
#include "platform/net/HostAddresses.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/net/InjectedFunction.h"
#include "platform/net/WinSockTypes.h"
#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::net {

namespace {

InjectedFunction<HostAddressSource>& injectedSource()
{
    static InjectedFunction<HostAddressSource> source;
    return source;
}

// Entries with no address and interfaces without IFF_UP are skipped, as is every family other than
// AF_INET and AF_INET6 (AF_PACKET link entries among them); ports are set to 0.
std::uint32_t machineAddresses(std::vector<SocketAddress>& addresses)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return win32::win32ErrorFromErrno(errno);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            std::uint32_t bytes = 0;
            std::memcpy(&bytes, &ipv4->sin_addr, sizeof bytes);
            addresses.push_back(SocketAddress::fromIpv4(bytes, 0));
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            SocketAddress::Ipv6Bytes bytes{};
            std::memcpy(bytes.data(), &ipv6->sin6_addr, bytes.size());
            addresses.push_back(SocketAddress::fromIpv6(bytes, 0, ipv6->sin6_scope_id));
        }
    }
    freeifaddrs(list);
    return 0;
}

std::uint32_t ipv4OfBytes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

std::uint32_t getHostAddresses(std::vector<SocketAddress>& addresses)
{
    const HostAddressSource source = injectedSource().get();
    std::vector<SocketAddress> found;
    const std::uint32_t error = source ? source(found) : machineAddresses(found);
    if (error != 0) return error;
    addresses = std::move(found);
    return 0;
}

bool isIpv4Loopback(std::uint32_t ipv4)
{
    std::uint8_t first = 0;
    std::memcpy(&first, &ipv4, 1);
    return first == 127;
}

std::uint32_t primaryIpv4Address()
{
    std::vector<SocketAddress> addresses;
    if (getHostAddresses(addresses) == 0) {
        for (const SocketAddress& address : addresses) {
            if (address.family() == kAfInet && address.ipv4() != 0 && !isIpv4Loopback(address.ipv4())) {
                return address.ipv4();
            }
        }
    }
    // A failing source, or a list with no non-zero, non-loopback IPv4 address, gives 127.0.0.1.
    return ipv4OfBytes(127, 0, 0, 1);
}

HostAddressSource setHostAddressSourceForTesting(HostAddressSource source)
{
    return injectedSource().exchange(std::move(source));
}

}  // namespace platform::net
