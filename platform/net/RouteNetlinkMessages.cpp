/*
 * Walks the netlink messages of one receive buffer and hands link and route messages to addLink
 * and addRoute. Those two append one record each to the batch and read their attributes through
 * forEachAttribute. The end of a dump, an error reply and a length that does not fit go into the
 * batch's flags, not into records. Every fixed header is copied out before it is read, and every
 * length taken from the bytes is checked against what remains before it is used.
 */
#include "platform/net/RouteNetlinkMessages.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

namespace platform::net {

namespace {

// The bytes may sit anywhere (a fuzzer's buffer): every fixed part is copied out.
template <typename Fixed>
bool readFixed(const std::uint8_t* data, std::size_t size, Fixed& out)
{
    // The memcpy copies into a local, so data needs no alignment for Fixed. A buffer shorter than
    // Fixed leaves out untouched.
    if (size < sizeof(Fixed)) return false;
    std::memcpy(&out, data, sizeof(Fixed));
    return true;
}

std::uint32_t readU32(const std::uint8_t* data, std::size_t size, std::uint32_t fallback)
{
    // When the attribute is shorter than four bytes the fallback comes back unchanged, so a short
    // RTA_TABLE keeps the header's table.
    std::uint32_t value = fallback;
    readFixed(data, size, value);
    return value;
}

std::string addressText(std::uint8_t family, const std::uint8_t* data, std::size_t size)
{
    char text[INET6_ADDRSTRLEN] = {};
    // inet_ntop is only called when the payload length matches the family's address size. A
    // mismatch or another family yields an empty string, the same as an absent address.
    if (family == AF_INET && size == 4 && inet_ntop(AF_INET, data, text, sizeof text) != nullptr) return text;
    if (family == AF_INET6 && size == 16 && inet_ntop(AF_INET6, data, text, sizeof text) != nullptr) return text;
    return {};
}

// Calls onAttribute(type, payload, payloadSize) for each attribute that fits.
template <typename OnAttribute>
void forEachAttribute(const std::uint8_t* data, std::size_t size, OnAttribute onAttribute)
{
    std::size_t offset = 0;
    // size - offset cannot wrap, because offset only grows by a step smaller than what remained.
    while (size - offset >= sizeof(rtattr)) {
        rtattr attribute{};
        readFixed(data + offset, size - offset, attribute);
        // rta_len counts its own header, so a value below sizeof(rtattr) or beyond the remaining
        // bytes ends the walk. Attributes before it were already delivered.
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > size - offset) return;
        // The mask drops the nested and byte-order flag bits, so the type compares to the plain
        // IFLA_ and RTA_ constants.
        const auto type = static_cast<std::uint16_t>(attribute.rta_type & NLA_TYPE_MASK);
        // The payload follows the aligned 4-byte attribute header: an IFLA_IFNAME with rta_len 9
        // gives 5 payload bytes starting at offset 4.
        onAttribute(type, data + offset + RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0));
        // Attributes start on 4-byte boundaries, so rta_len 9 steps 12. A step that reaches the
        // end means no further attribute fits.
        const std::size_t step = RTA_ALIGN(attribute.rta_len);
        if (step >= size - offset) return;
        offset += step;
    }
}

void addLink(std::uint16_t type, const std::uint8_t* payload, std::size_t size, NetlinkBatch& batch)
{
    ifinfomsg header{};
    if (!readFixed(payload, size, header)) return;
    NetlinkRecord record;
    record.kind = NetlinkRecord::Kind::Link;
    NetlinkLinkRecord& link = record.link;
    link.index = static_cast<std::uint32_t>(header.ifi_index);
    link.hardwareType = header.ifi_type;
    link.isRunning = (header.ifi_flags & IFF_RUNNING) != 0;
    // Both new and deleted links are appended, and removed tells them apart.
    link.removed = type == RTM_DELLINK;
    // Attributes begin after the fixed struct padded to netlink alignment; a payload no longer
    // than that carries none.
    const std::size_t fixed = NLMSG_ALIGN(sizeof(ifinfomsg));
    if (size > fixed) {
        forEachAttribute(payload + fixed, size - fixed, [&](std::uint16_t kind, const std::uint8_t* value, std::size_t length) {
            if (kind != IFLA_IFNAME) return;
            const auto* text = reinterpret_cast<const char*>(value);
            // strnlen stops at the terminating zero but never reads past the payload, so a name
            // without one still ends inside the attribute.
            link.name.assign(text, ::strnlen(text, length));
        });
    }
    batch.records.push_back(std::move(record));
}

void addRoute(std::uint16_t type, const std::uint8_t* payload, std::size_t size, NetlinkBatch& batch)
{
    rtmsg header{};
    if (!readFixed(payload, size, header)) return;
    NetlinkRecord record;
    record.kind = NetlinkRecord::Kind::Route;
    NetlinkRouteRecord& route = record.route;
    route.family = header.rtm_family;
    route.table = header.rtm_table;
    route.destinationLength = header.rtm_dst_len;
    route.removed = type == RTM_DELROUTE;
    const std::size_t fixed = NLMSG_ALIGN(sizeof(rtmsg));
    if (size > fixed) {
        forEachAttribute(payload + fixed, size - fixed, [&](std::uint16_t kind, const std::uint8_t* value, std::size_t length) {
            switch (kind) {
            // RTA_TABLE overrides the header's table field, which holds only 8 bits.
            case RTA_TABLE: route.table = readU32(value, length, route.table); break;
            // The family comes from the header, which is read before the attributes, so the
            // address text always matches it.
            case RTA_DST: route.destination = addressText(route.family, value, length); break;
            case RTA_GATEWAY: route.gateway = addressText(route.family, value, length); break;
            case RTA_OIF: route.outputInterface = readU32(value, length, 0); break;
            case RTA_PRIORITY: route.metric = readU32(value, length, 0); break;
            default: break;
            }
        });
    }
    batch.records.push_back(std::move(record));
}

}  // namespace

bool isMainIpv4Route(const NetlinkRouteRecord& route)
{
    return route.family == AF_INET && route.table == RT_TABLE_MAIN;
}

NetlinkBatch parseRouteNetlink(const std::uint8_t* data, std::size_t size)
{
    NetlinkBatch batch;
    std::size_t offset = 0;
    while (size - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header{};
        readFixed(data + offset, size - offset, header);
        // A message shorter than its own header or longer than the remaining bytes stops the walk;
        // the records decoded before it stay in the batch.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset) {
            batch.malformed = true;
            break;
        }
        const std::uint8_t* payload = data + offset + NLMSG_HDRLEN;
        const std::size_t payloadSize = header.nlmsg_len - NLMSG_HDRLEN;
        switch (header.nlmsg_type) {
        // Decoding stops here, so any messages after NLMSG_DONE in the same buffer are ignored.
        case NLMSG_DONE: batch.done = true; return batch;
        case NLMSG_ERROR: {
            nlmsgerr error{};
            // Negative errno; an acknowledgement carries 0. Any other value is not one the kernel sends.
            if (readFixed(payload, payloadSize, error) && error.error != 0) {
                // Only values from -1 to -4095 become an errno: -13 stores 13, while -5000 or 7
                // stores EPROTO.
                batch.error = error.error < 0 && error.error > -4096 ? -error.error : EPROTO;
            }
            break;
        }
        case RTM_NEWLINK:
        case RTM_DELLINK: addLink(header.nlmsg_type, payload, payloadSize, batch); break;
        case RTM_NEWROUTE:
        case RTM_DELROUTE: addRoute(header.nlmsg_type, payload, payloadSize, batch); break;
        default: break;
        }
        // Messages are padded to 4 bytes; a step that reaches the end of the bytes ends the loop.
        const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step >= size - offset) break;
        offset += step;
    }
    return batch;
}

}  // namespace platform::net
