#include "platform/net/DefaultRoute.h"

namespace platform::net {

std::optional<DefaultRoute> defaultRouteOf(const std::vector<NetlinkRouteRecord>& routes)
{
    const NetlinkRouteRecord* best = nullptr;
    for (const NetlinkRouteRecord& route : routes) {
        if (route.removed || !isMainIpv4Route(route) || route.destinationLength != 0) continue;
        // Strictly less keeps the first of equal metrics.
        if (best == nullptr || route.metric < best->metric) best = &route;
    }
    if (best == nullptr) return std::nullopt;
    DefaultRoute found;
    found.interfaceIndex = best->outputInterface;
    // Without a gateway the next hop names the interface, for example "dev 3".
    found.nextHop = best->gateway.empty() ? "dev " + std::to_string(best->outputInterface) : best->gateway;
    return found;
}

}  // namespace platform::net
