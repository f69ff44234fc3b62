/*
 * Tests three things: decoding rtnetlink bytes into link and route records, choosing a default
 * route, and classifying an interface from its sysfs folder. Recorded message files stand for what
 * the kernel sends. parseRouteNetlink returns the records together with a malformed flag set when
 * a message claims more bytes than remain. defaultRouteOf picks among main-table IPv4 routes with
 * prefix length 0. linkKindOf reads folder entries, a uevent file and symlink targets to tell
 * physical, wireless and virtual interfaces apart.
 */
#include "platform/net/RouteNetlinkMessages.h"

#include <gtest/gtest.h>

#include <fstream>

#include <linux/rtnetlink.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include "platform/net/DefaultRoute.h"
#include "platform/net/NetworkAdapters.h"
#include "tests/support/RecordedNetlink.h"
#include "tests/support/TemporaryFolder.h"

namespace platform::net {
namespace {

NetlinkBatch parseRecorded(const std::string& name)
{
    // Empty bytes would mean no recording was read, so the test flags that before parsing.
    const std::vector<std::uint8_t> bytes = qvtest::recordedNetlink(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return parseRouteNetlink(bytes.data(), bytes.size());
}

TEST(RouteNetlinkMessagesTest, RecordedLinkMessagesGiveIndexNameAndState)
{
    const struct
    {
        const char* file;
        std::uint32_t index;
        const char* name;
        bool isRunning;
        bool removed;
    } cases[] = {
        {"link-lan0-admin-up", 3, "lan0", false, false}, {"link-lan0-running", 3, "lan0", true, false},
        {"link-lan0-down", 3, "lan0", false, false},     {"link-lan0-removed", 3, "lan0", false, true},
        {"link-peer0-running", 2, "peer0", true, false},
    };
    // Each recording holds one link message. Admin-up alone leaves isRunning false, and a removed
    // link still carries its index and name.
    for (const auto& c : cases) {
        const NetlinkBatch batch = parseRecorded(c.file);
        ASSERT_EQ(batch.records.size(), 1u) << c.file;
        const NetlinkRecord& record = batch.records.front();
        EXPECT_EQ(record.kind, NetlinkRecord::Kind::Link) << c.file;
        EXPECT_EQ(record.link.index, c.index) << c.file;
        EXPECT_EQ(record.link.name, c.name) << c.file;
        EXPECT_EQ(record.link.hardwareType, ARPHRD_ETHER) << c.file;
        EXPECT_EQ(record.link.isRunning, c.isRunning) << c.file;
        EXPECT_EQ(record.link.removed, c.removed) << c.file;
        EXPECT_FALSE(batch.malformed) << c.file;
    }
}

TEST(RouteNetlinkMessagesTest, RecordedRouteMessagesGiveTableDestinationAndGateway)
{
    const NetlinkBatch connected = parseRecorded("route-connected-added");
    ASSERT_EQ(connected.records.size(), 1u);
    const NetlinkRouteRecord& subnet = connected.records.front().route;
    // A connected subnet route is in the main table with a /24 destination and no gateway, so
    // gateway is an empty string.
    EXPECT_TRUE(isMainIpv4Route(subnet));
    EXPECT_EQ(subnet.destination, "10.1.0.0");
    EXPECT_EQ(subnet.destinationLength, 24);
    EXPECT_EQ(subnet.gateway, "");
    EXPECT_EQ(subnet.outputInterface, 3u);

    const NetlinkBatch local = parseRecorded("route-local-table-added");
    ASSERT_EQ(local.records.size(), 1u);
    // A route in the local table is not a main IPv4 route, even with the same family.
    EXPECT_FALSE(isMainIpv4Route(local.records.front().route));

    const NetlinkBatch moved = parseRecorded("route-default-via-10.1.0.3");
    ASSERT_EQ(moved.records.size(), 1u);
    EXPECT_EQ(moved.records.front().route.gateway, "10.1.0.3");
    // The default route has prefix length 0, and its gateway is the address from the recording.
    EXPECT_EQ(moved.records.front().route.destinationLength, 0);
    EXPECT_FALSE(moved.records.front().route.removed);
}

TEST(RouteNetlinkMessagesTest, AMessageLongerThanTheBytesEndsTheDecodingAndKeepsWhatCameBefore)
{
    // A message longer than the bytes left produces no record and sets malformed.
    EXPECT_TRUE(parseRecorded("link-truncated").malformed);
    EXPECT_TRUE(parseRecorded("link-truncated").records.empty());

    std::vector<std::uint8_t> bytes = qvtest::recordedNetlink("route-connected-added");
    const std::vector<std::uint8_t> truncated = qvtest::recordedNetlink("link-truncated");
    // Appending a truncated message after a good one shows that decoding stops at the bad message
    // but keeps the record decoded before it.
    bytes.insert(bytes.end(), truncated.begin(), truncated.end());
    const NetlinkBatch batch = parseRouteNetlink(bytes.data(), bytes.size());
    EXPECT_TRUE(batch.malformed);
    ASSERT_EQ(batch.records.size(), 1u);
    EXPECT_EQ(batch.records.front().kind, NetlinkRecord::Kind::Route);
}

// Builds an IPv4 route with only the fields defaultRouteOf is tested on; the destination itself is
// left default.
NetlinkRouteRecord route(std::uint32_t table, std::uint8_t length, const char* gateway, std::uint32_t interfaceIndex,
                         std::uint32_t metric)
{
    NetlinkRouteRecord record;
    record.family = AF_INET;
    record.table = table;
    record.destinationLength = length;
    record.gateway = gateway;
    record.outputInterface = interfaceIndex;
    record.metric = metric;
    return record;
}

TEST(DefaultRouteTest, TheMainTablesDefaultWithTheLowestMetricWinsTheFirstOfEqualOnes)
{
    NetlinkRouteRecord ipv6 = route(RT_TABLE_MAIN, 0, "fe80::1", 9, 0);
    ipv6.family = AF_INET6;
    const std::vector<NetlinkRouteRecord> routes = {
        route(RT_TABLE_MAIN, 24, "", 2, 0),           // not a default route
        route(RT_TABLE_LOCAL, 0, "10.0.0.9", 2, 0),   // another table
        ipv6,
        route(RT_TABLE_MAIN, 0, "10.0.0.1", 2, 600),
        route(RT_TABLE_MAIN, 0, "10.0.0.2", 3, 100),
        route(RT_TABLE_MAIN, 0, "10.0.0.3", 4, 100),
    };
    const std::optional<DefaultRoute> found = defaultRouteOf(routes);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->nextHop, "10.0.0.2");
    EXPECT_EQ(found->interfaceIndex, 3u);

    // A default route with no gateway reports its next hop as "dev " plus the interface index,
    // here "dev 7".
    const std::optional<DefaultRoute> pointToPoint = defaultRouteOf({route(RT_TABLE_MAIN, 0, "", 7, 0)});
    ASSERT_TRUE(pointToPoint);
    EXPECT_EQ(pointToPoint->nextHop, "dev 7");
    // A main-table route with prefix length 8 is not a default route, so nothing is found.
    EXPECT_FALSE(defaultRouteOf({route(RT_TABLE_MAIN, 8, "10.0.0.1", 2, 0)}));
}

TEST(LinkKindTest, TheInterfaceFolderTellsDeviceWirelessTunnelAndBluetooth)
{
    qvtest::TemporaryFolder sys;
    // Creates an interface folder with the given subfolders as entries.
    const auto make = [&](const std::string& name, std::initializer_list<const char*> entries) {
        std::filesystem::create_directories(sys.path() / name);
        for (const char* entry : entries) std::filesystem::create_directories(sys.path() / name / entry);
    };
    make("eth0", {"device"});
    make("wlan0", {"device", "wireless"});
    make("wlp2s0", {"device", "phy80211"});
    make("tun0", {"tun_flags"});
    make("bnep0", {"device"});
    // bnep0 has a device entry, but its uevent says DEVTYPE=bluetooth, which makes it neither
    // physical nor virtual.
    std::ofstream(sys.path() / "bnep0" / "uevent") << "DEVTYPE=bluetooth\nINTERFACE=bnep0\n";
    // A software interface links to /sys/devices/virtual/net, whatever entries it has.
    std::filesystem::create_directories(sys.path() / "devices" / "virtual" / "net" / "br0" / "device");
    // br0 is a symlink into devices/virtual/net, so it counts as virtual even though its target
    // has a device entry.
    std::filesystem::create_directory_symlink(sys.path() / "devices" / "virtual" / "net" / "br0", sys.path() / "br0");

    const struct
    {
        const char* name;
        bool isPhysical;
        bool isWireless;
        bool isVirtual;
    } cases[] = {
        {"eth0", true, false, false}, {"wlan0", true, true, false}, {"wlp2s0", true, true, false},
        {"tun0", false, false, true}, {"bnep0", false, false, false}, {"br0", false, false, true},
        {"missing0", false, false, true}, {"..", false, false, true},
    };
    // Both phy80211 and wireless mark a device as wireless, while tun_flags marks a virtual one. A
    // missing folder and the name ".." are treated as virtual, not physical.
    for (const auto& c : cases) {
        // Index, hardware type and loopback flag are the same for every case, so only the folder
        // decides the kind.
        const LinkKind kind = linkKindOf(LinkInterface{c.name, 5, ARPHRD_ETHER, false, {}}, sys.path());
        EXPECT_EQ(kind.isPhysical(), c.isPhysical) << c.name;
        EXPECT_EQ(kind.isWireless, c.isWireless) << c.name;
        EXPECT_EQ(kind.isVirtual(), c.isVirtual) << c.name;
    }
}

} // namespace
} // namespace platform::net
