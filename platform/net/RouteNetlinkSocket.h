#pragma once
// NETLINK_ROUTE sockets, the stand-in for the adapter and route-table events of
// the Windows management interface: a listener of the link and IPv4 route groups
// that another thread can wake, and the dump of the IPv4 routes.

#include <cstdint>
#include <vector>

#include "platform/net/RouteNetlinkMessages.h"
#include "platform/registry/UniqueFd.h"

namespace platform::net {

// ERROR_NOT_ENOUGH_QUOTA: the kernel dropped messages the listener could not
// take in time (ENOBUFS); what changed meanwhile must be read afresh.
inline constexpr std::uint32_t kErrorNotEnoughQuota = 1816;

class RouteNetlinkListener
{
public:
    RouteNetlinkListener() = default;
    RouteNetlinkListener(const RouteNetlinkListener&) = delete;
    RouteNetlinkListener& operator=(const RouteNetlinkListener&) = delete;

    // Opens the socket joined to RTMGRP_LINK and RTMGRP_IPV4_ROUTE, and the wake
    // event. 0, or the Win32 error of the failed call.
    std::uint32_t open();
    // Waits for the next messages or for wake(). 0 with the decoded messages (none
    // once woken: every later call answers at once too); kErrorNotEnoughQuota when
    // messages were dropped; ERROR_INVALID_HANDLE before open; else the Win32
    // error of the failed call.
    std::uint32_t receive(NetlinkBatch& batch);
    // Ends the waiting of receive, now and from then on. Any thread, after open.
    void wake();

private:
    registry::UniqueFd _socket;
    registry::UniqueFd _wakeEvent;
};

// The IPv4 routes of every table, as a RTM_GETROUTE dump gives them: 0, or the
// Win32 error of the failed call (routes untouched).
std::uint32_t dumpIpv4Routes(std::vector<NetlinkRouteRecord>& routes);

}  // namespace platform::net
