/*
 * Turns the getifaddrs list into one LinkInterface per link. AF_PACKET entries give the name,
 * index, hardware type and address. Names that appear only with no address at all are added
 * afterwards from their flags and if_nametoindex.
 */
#include "platform/net/LinkInterfaces.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::net {

std::uint32_t listLinkInterfaces(std::vector<LinkInterface>& interfaces)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return win32::win32ErrorFromErrno(errno);

    std::vector<LinkInterface> found;
    struct Addressless
    {
        std::string name;
        unsigned int flags;
    };
    // Names are copied into std::string, so they outlive the freeifaddrs below.
    std::vector<Addressless> addressless;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) {
            // A link without a hardware address (a tun interface) comes without one.
            if (entry->ifa_name != nullptr) addressless.push_back({entry->ifa_name, entry->ifa_flags});
            continue;
        }
        if (entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        LinkInterface item;
        item.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        item.index = static_cast<std::uint32_t>(link->sll_ifindex);
        item.hardwareType = link->sll_hatype;
        // A link is loopback by either the IFF_LOOPBACK flag or the ARPHRD_LOOPBACK hardware type.
        item.isLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0 || link->sll_hatype == ARPHRD_LOOPBACK;
        item.isRunning = (entry->ifa_flags & IFF_RUNNING) != 0;
        // sll_halen is clamped to the size of sll_addr (8 bytes): an Ethernet link gives 6 bytes,
        // and any larger reported length gives 8.
        const std::size_t length = link->sll_halen <= sizeof link->sll_addr ? link->sll_halen : sizeof link->sll_addr;
        item.address.assign(link->sll_addr, link->sll_addr + length);
        found.push_back(std::move(item));
    }
    freeifaddrs(list);
    for (const Addressless& entry : addressless) {
        // found also holds entries appended by this loop, so a name reported twice without an
        // address is added once.
        const bool listed = std::any_of(found.begin(), found.end(),
                                        [&](const LinkInterface& link) { return link.name == entry.name; });
        const unsigned int index = if_nametoindex(entry.name.c_str());
        // if_nametoindex answers 0 when the name does not resolve to an interface; such a link is
        // dropped.
        if (listed || index == 0) continue;
        LinkInterface item;
        item.name = entry.name;
        item.index = index;
        item.hardwareType = ARPHRD_NONE;
        item.isLoopback = (entry.flags & IFF_LOOPBACK) != 0;
        item.isRunning = (entry.flags & IFF_RUNNING) != 0;
        found.push_back(std::move(item));
    }
    interfaces = std::move(found);
    return 0;
}

}  // namespace platform::net
