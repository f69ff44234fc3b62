/*
 * Answers a script's dnsResolve and myIpAddress questions by turning the process's IPv4 lookups
 * into dotted text with inet_ntop.
 */
#include "platform/winhttp/ProxyScriptLookups.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/net/AddressInfo.h"
#include "platform/net/HostAddresses.h"

namespace platform::winhttp {

namespace {

std::string ipv4Text(std::uint32_t ipv4)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    // The value's bytes go into in_addr unchanged, and inet_ntop reads them in network order.
    std::memcpy(&address, &ipv4, sizeof ipv4);
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace

std::optional<std::string> resolveIpv4ForProxyScript(const std::string& host)
{
    net::AddrInfoHints hints;
    hints.family = net::kAfInet;
    std::vector<net::AddrInfoEntry> entries;
    // An empty host is refused before any lookup, and any nonzero getAddrInfo result means no
    // address.
    if (host.empty() || net::getAddrInfo(host.c_str(), nullptr, &hints, entries) != 0) return std::nullopt;
    for (const net::AddrInfoEntry& entry : entries) {
        // The first IPv4 entry in the returned order wins; the family is checked per entry even
        // though the hints ask for IPv4.
        if (entry.address.family() == net::kAfInet) return ipv4Text(entry.address.ipv4());
    }
    return std::nullopt;
}

std::string myIpAddressForProxyScript()
{
    return ipv4Text(net::primaryIpv4Address());
}

}  // namespace platform::winhttp
