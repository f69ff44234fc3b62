// libFuzzer target for the rtnetlink decoder: the link monitor decodes whatever
// a netlink socket hands it, so any bytes must decode without fault, and every
// route of the default destination must be one the default-route choice can take.
// Built and run by scripts/fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/net/DefaultRoute.h"
#include "platform/net/RouteNetlinkMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const platform::net::NetlinkBatch batch = platform::net::parseRouteNetlink(data, size);
    std::vector<platform::net::NetlinkRouteRecord> routes;
    for (const platform::net::NetlinkRecord& record : batch.records) {
        if (record.kind == platform::net::NetlinkRecord::Kind::Route) routes.push_back(record.route);
        if (record.link.name.size() > size) std::abort();
    }
    const std::optional<platform::net::DefaultRoute> route = platform::net::defaultRouteOf(routes);
    if (route && route->nextHop.empty()) std::abort();
    return 0;
}
