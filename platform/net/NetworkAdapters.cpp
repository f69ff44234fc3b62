#include "platform/net/NetworkAdapters.h"

#include <algorithm>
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

bool pathExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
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
        const std::filesystem::path folder = sysClassNet / link.name;
        AdapterInfo adapter;
        adapter.index = link.index;
        adapter.name = link.name;
        adapter.address = link.address;
        if (link.hardwareType == ARPHRD_ETHER) {
            adapter.type = pathExists(folder / "wireless") ? kAdapterTypeIeee80211 : kAdapterTypeEthernet;
        }
        ranked.push_back({pathExists(folder / "device"), std::move(adapter)});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& left, const Ranked& right) {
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
    return adapters.empty() ? kErrorNoData : 0;
}

AdapterSource setAdapterSourceForTesting(AdapterSource source)
{
    return injectedSource().exchange(std::move(source));
}

}  // namespace platform::net
