#pragma once
// The machine's default route as the link monitor sees it: the IPv4 route to
// 0.0.0.0/0 of the main table with the lowest metric (the first of equal
// metrics, in the kernel's order).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/RouteNetlinkMessages.h"

namespace platform::net {

struct DefaultRoute
{
    // The gateway address as text; "dev <index>" for a route without a gateway
    // (a point-to-point link), so that a move to another link is a change too.
    std::string nextHop;
    std::uint32_t interfaceIndex = 0;
};

// The default route among the routes; empty when there is none.
std::optional<DefaultRoute> defaultRouteOf(const std::vector<NetlinkRouteRecord>& routes);

}  // namespace platform::net
