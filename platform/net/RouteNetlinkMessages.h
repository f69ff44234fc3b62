#pragma once
// The rtnetlink messages that the link monitor reads (netlink(7), rtnetlink(7)):
// link records (RTM_NEWLINK, RTM_DELLINK) and route records (RTM_NEWROUTE,
// RTM_DELROUTE), decoded from the bytes of one receive, in their order.
//
// The bytes come from the kernel but are read as outside input: a message whose
// length does not fit ends the decoding (what came before stays, malformed is
// set), a record too short for its fixed part is skipped, and an attribute that
// does not fit ends that record's attributes. Other message types are skipped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

struct NetlinkLinkRecord
{
    std::uint32_t index = 0;
    std::string name;                // IFLA_IFNAME; empty when absent
    std::uint16_t hardwareType = 0;  // ARPHRD_*
    bool isRunning = false;          // IFF_RUNNING: operationally up
    bool removed = false;            // RTM_DELLINK
};

struct NetlinkRouteRecord
{
    std::uint8_t family = 0;  // AF_INET, AF_INET6
    std::uint32_t table = 0;  // RTA_TABLE when present, else the header's table
    std::uint8_t destinationLength = 0;
    std::string destination;  // RTA_DST as text; empty for the default destination
    std::string gateway;      // RTA_GATEWAY as text; empty when the route has none
    std::uint32_t outputInterface = 0;  // RTA_OIF; 0 when absent
    std::uint32_t metric = 0;           // RTA_PRIORITY; 0 when absent
    bool removed = false;               // RTM_DELROUTE
};

// A route of the IPv4 main table: the table that holds the default route.
bool isMainIpv4Route(const NetlinkRouteRecord& route);

struct NetlinkRecord
{
    enum class Kind { Link, Route };
    Kind kind = Kind::Link;
    NetlinkLinkRecord link;    // for Kind::Link
    NetlinkRouteRecord route;  // for Kind::Route
};

struct NetlinkBatch
{
    std::vector<NetlinkRecord> records;
    bool done = false;       // NLMSG_DONE: the end of a dump
    int error = 0;           // the errno of an NLMSG_ERROR that is not an acknowledgement
    bool malformed = false;  // a message length did not fit the bytes
};

// Decodes the messages of one receive.
NetlinkBatch parseRouteNetlink(const std::uint8_t* data, std::size_t size);

}  // namespace platform::net
