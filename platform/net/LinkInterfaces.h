#pragma once
// The link-layer interfaces of the machine as getifaddrs lists them
// (AF_PACKET entries): name, index, ARPHRD hardware type and hardware address.
// A link without a hardware address (a tun interface) has no AF_PACKET entry;
// it is listed too, with ARPHRD_NONE and no address.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

struct LinkInterface
{
    std::string name;
    std::uint32_t index = 0;
    std::uint16_t hardwareType = 0;  // ARPHRD_*
    bool isLoopback = false;
    std::vector<std::uint8_t> address;
    bool isRunning = false;  // IFF_RUNNING: operationally up
};

// Answers 0 and the interfaces (one per name), or the Win32 error of a failed
// getifaddrs (interfaces untouched).
std::uint32_t listLinkInterfaces(std::vector<LinkInterface>& interfaces);

}  // namespace platform::net
