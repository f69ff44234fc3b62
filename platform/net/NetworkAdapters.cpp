/*
 * Builds the GetAdaptersInfo list from the link interfaces, using /sys/class/net to tell device,
 * wireless, tunnel and Bluetooth links apart. getAdaptersInfo calls the source installed for
 * tests, or else machineAdapters, which lists the links and passes them through adaptersOf. The
 * result reaches the caller only when the source succeeds. adaptersOf drops loopback, types each
 * link and orders device-backed links first.
 */
#include "platform/net/NetworkAdapters.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include <net/if_arp.h>

#include "platform/net/InjectedFunction.h"

namespace platform::net {

namespace {

InjectedFunction<AdapterSource>& injectedSource()
{
    static InjectedFunction<AdapterSource> source;
    return source;
}

// The error_code overload does not throw: a path that cannot be checked counts as absent.
bool pathExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The folder behind a /sys/class/net entry lies under devices/virtual/ for a
// software interface.
bool isUnderVirtualDevices(const std::filesystem::path& folder)
{
    // A folder that is not a symbolic link, or whose link cannot be read, counts as not virtual.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(folder, error);
    return !error && target.generic_string().find("devices/virtual/") != std::string::npos;
}

bool hasUeventLine(const std::filesystem::path& folder, const std::string& wanted)
{
    // A missing uevent file ends the loop at once and answers false; a line must match exactly.
    std::ifstream uevent(folder / "uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line == wanted) return true;
    }
    return false;
}

std::uint32_t machineAdapters(std::vector<AdapterInfo>& adapters)
{
    std::vector<LinkInterface> interfaces;
    const std::uint32_t error = listLinkInterfaces(interfaces);
    if (error != 0) return error;
    adapters = adaptersOf(interfaces, "/sys/class/net");
    return 0;
}

}  // namespace

LinkKind linkKindOf(const LinkInterface& link, const std::filesystem::path& sysClassNet)
{
    LinkKind kind;
    // These names would not name a single entry under sysClassNet, so they get a LinkKind with
    // every flag false.
    if (link.name.empty() || link.name.find('/') != std::string::npos || link.name == "." || link.name == "..") {
        return kind;
    }
    const std::filesystem::path folder = sysClassNet / link.name;
    kind.hasDevice = pathExists(folder / "device") && !isUnderVirtualDevices(folder);
    kind.isWireless = pathExists(folder / "wireless") || pathExists(folder / "phy80211");
    kind.isTunnel = pathExists(folder / "tun_flags");
    kind.isBluetooth = hasUeventLine(folder, "DEVTYPE=bluetooth");
    return kind;
}

LinkClassifier machineLinkClassifier()
{
    return [](const LinkInterface& link) { return linkKindOf(link, "/sys/class/net"); };
}

std::vector<AdapterInfo> adaptersOf(const std::vector<LinkInterface>& interfaces,
                                    const std::filesystem::path& sysClassNet)
{
    struct Ranked
    {
        bool hasDevice;
        AdapterInfo adapter;
    };
    std::vector<Ranked> ranked;
    for (const LinkInterface& link : interfaces) {
        if (link.isLoopback) continue;
        const LinkKind kind = linkKindOf(link, sysClassNet);
        AdapterInfo adapter;
        adapter.index = link.index;
        adapter.name = link.name;
        adapter.address = link.address;
        // Only ARPHRD_ETHER links are typed here; any other keeps the default kAdapterTypeOther
        // (1).
        if (link.hardwareType == ARPHRD_ETHER) {
            adapter.type = kind.isWireless ? kAdapterTypeIeee80211 : kAdapterTypeEthernet;
        }
        ranked.push_back({kind.hasDevice, std::move(adapter)});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& left, const Ranked& right) {
        // Device-backed links come first, then lower indexes: eth0 (index 2, device), docker0 (3)
        // and wlan0 (5, device) come out as eth0, wlan0, docker0.
        if (left.hasDevice != right.hasDevice) return left.hasDevice;
        return left.adapter.index < right.adapter.index;
    });
    std::vector<AdapterInfo> adapters;
    adapters.reserve(ranked.size());
    for (Ranked& item : ranked) adapters.push_back(std::move(item.adapter));
    return adapters;
}

std::uint32_t getAdaptersInfo(std::vector<AdapterInfo>& adapters)
{
    const AdapterSource source = injectedSource().get();
    std::vector<AdapterInfo> found;
    const std::uint32_t error = source ? source(found) : machineAdapters(found);
    if (error != 0) return error;
    adapters = std::move(found);
    // An empty list still replaces the caller's vector before 232 is answered.
    return adapters.empty() ? kErrorNoData : 0;
}

AdapterSource setAdapterSourceForTesting(AdapterSource source)
{
    return injectedSource().exchange(std::move(source));
}

}  // namespace platform::net
