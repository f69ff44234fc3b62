// The link monitor's change detection over recorded rtnetlink messages (lan0 is
// index 3), with the links and routes it reads afresh given by the test.

#include "sockets/JInet/Sniff/JLinkChangeDetector.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "sockets/JInet/Sniff/IJInetLinkConnectListener.h"
#include "tests/support/RecordedNetlink.h"

namespace sockets::jinet {
namespace {

using platform::net::LinkInterface;
using platform::net::LinkKind;
using platform::net::NetlinkBatch;
using platform::net::NetlinkRouteRecord;
using Kind = JLinkChange::Kind;

// Interface indexes that the recordings and fake links share, so that recorded messages and
// test-made links refer to the same interfaces.
constexpr uint32 kLan0 = 3;
constexpr uint32 kLan1 = 4;
constexpr uint32 kWlan0 = 5;
constexpr uint32 kTun0 = 7;

// The machine as the test sets it: "lan" and "wlan" links are network cards.
struct FakeMachine
{
    // Read afresh by the detector on each reset, each lost-messages call, and each route message.
    // Changing the links or routes between calls changes what the next read sees.
    std::vector<LinkInterface> links;
    std::vector<NetlinkRouteRecord> routes;
    // A non-zero value makes that read fail with this code and leave its output untouched.
    uint32 linksError = 0;
    uint32 routesError = 0;

    JLinkSources sources()
    {
        JLinkSources sources;
        // The lambdas capture this, so the machine must outlive any detector built from its
        // sources.
        sources.listInterfaces = [this](std::vector<LinkInterface>& out) {
            if (linksError == 0) out = links;
            return linksError;
        };
        sources.classify = [](const LinkInterface& link) {
            LinkKind kind;
            kind.hasDevice = link.name.starts_with("lan") || link.name.starts_with("wlan");
            kind.isWireless = link.name.starts_with("wlan");
            kind.isTunnel = link.name.starts_with("tun");
            return kind;
        };
        sources.listRoutes = [this](std::vector<NetlinkRouteRecord>& out) {
            if (routesError == 0) out = routes;
            return routesError;
        };
        return sources;
    }

    // Replaces all routes with a single IPv4 route in table 254, the kernel's main table. An empty
    // gateway gives a default route with no next-hop address, as over a tunnel.
    void setDefaultRoute(const char* gateway, uint32 interfaceIndex)
    {
        NetlinkRouteRecord route;
        route.family = AF_INET;
        route.table = 254;
        route.gateway = gateway;
        route.outputInterface = interfaceIndex;
        routes = {route};
    }
};

LinkInterface link(const char* name, uint32 index, bool isRunning)
{
    LinkInterface made{name, index, 1, false, {}};
    made.isRunning = isRunning;
    return made;
}

std::vector<JLinkChange> feed(JLinkChangeDetector& detector, const std::string& recorded)
{
    // An empty result means the named recording was not found, so a misspelled name fails here
    // instead of passing as an empty batch.
    const std::vector<uint8_t> bytes = qvtest::recordedNetlink(recorded);
    EXPECT_FALSE(bytes.empty()) << recorded;
    return detector.onBatch(platform::net::parseRouteNetlink(bytes.data(), bytes.size()));
}

// A link message the recording does not hold (a second card).
std::vector<JLinkChange> feedLink(JLinkChangeDetector& detector, const char* name, uint32 index, bool isRunning)
{
    NetlinkBatch batch;
    batch.records.emplace_back();
    // A single link record made by hand, for interfaces the recordings do not cover.
    batch.records.back().link = {index, name, 1, isRunning, false};
    return detector.onBatch(batch);
}

const std::vector<JLinkChange> kNothing;

TEST(JLinkChangeDetectorTest, OnlyTheFirstCardUpAndTheLastCardDownAreReported)
{
    FakeMachine machine;
    machine.links = {link("peer0", 2, true), link("lan0", kLan0, false), link("lan1", kLan1, false)};
    JLinkChangeDetector detector(machine.sources());
    // reset reads the starting links and routes, which here leave no card running.
    detector.reset();

    // An administratively up link that is not yet running is not a connection.
    EXPECT_EQ(feed(detector, "link-lan0-admin-up"), kNothing);
    EXPECT_EQ(feed(detector, "link-lan0-running"), (std::vector<JLinkChange>{{Kind::Established, JLinkType::eEthernet}}));
    EXPECT_EQ(feed(detector, "link-peer0-running"), kNothing);  // not a card
    EXPECT_EQ(feedLink(detector, "lan1", kLan1, true), kNothing); // a second card
    EXPECT_EQ(feedLink(detector, "lan1", kLan1, false), kNothing); // one of two
    // A Lost change carries type 0.
    EXPECT_EQ(feed(detector, "link-lan0-down"), (std::vector<JLinkChange>{{Kind::Lost, 0}}));
    EXPECT_EQ(feed(detector, "link-lan0-down"), kNothing);        // no change of state
    EXPECT_EQ(feedLink(detector, "wlan0", kWlan0, true), (std::vector<JLinkChange>{{Kind::Established, JLinkType::eWireless}}));
    EXPECT_EQ(feed(detector, "link-lan0-running"), kNothing);
    // lan0 is still running, so wlan0 going down is not the last card down.
    EXPECT_EQ(feedLink(detector, "wlan0", kWlan0, false), kNothing);
    // A connected card taken away is the last one going.
    EXPECT_EQ(feed(detector, "link-lan0-removed"), (std::vector<JLinkChange>{{Kind::Lost, 0}}));
}

TEST(JLinkChangeDetectorTest, OnlyAMoveOfTheDefaultNextHopIsReportedWithTheTypeOfItsLink)
{
    FakeMachine machine;
    machine.links = {link("lan0", kLan0, true), link("tun0", kTun0, false), link("wlan0", kWlan0, true)};
    machine.setDefaultRoute("10.1.0.2", kLan0);
    JLinkChangeDetector detector(machine.sources());
    detector.reset();

    EXPECT_EQ(feed(detector, "route-default-via-10.1.0.2"), kNothing);
    EXPECT_EQ(feed(detector, "route-connected-added"), kNothing);
    machine.setDefaultRoute("10.1.0.3", kLan0);
    EXPECT_EQ(feed(detector, "route-local-table-added"), kNothing); // another table: not looked at
    EXPECT_EQ(feed(detector, "route-default-via-10.1.0.3"),
              (std::vector<JLinkChange>{{Kind::RouteChanged, JLinkType::eEthernet}}));
    machine.setDefaultRoute("", kTun0);
    // A default route over a tunnel is reported as a VPN link.
    EXPECT_EQ(feed(detector, "route-connected-added"), (std::vector<JLinkChange>{{Kind::RouteChanged, JLinkType::eVpn}}));
    // No default route, then the same one again: nothing moved.
    machine.routes.clear();
    // Losing the default route is not reported, and the tunnel route is still remembered as the
    // last one seen.
    EXPECT_EQ(feed(detector, "route-connected-added"), kNothing);
    machine.setDefaultRoute("", kTun0);
    // The same tunnel route as the one remembered, so nothing moved.
    EXPECT_EQ(feed(detector, "route-connected-added"), kNothing);
    machine.setDefaultRoute("192.168.1.1", kWlan0);
    machine.routesError = 5;
    // An unreadable route list keeps the last known route instead of reporting anything.
    EXPECT_EQ(feed(detector, "route-connected-added"), kNothing);
    machine.routesError = 0;
    // The read now succeeds and finds the wlan0 route, so the delayed move is reported with the
    // wireless type.
    EXPECT_EQ(feed(detector, "route-connected-added"),
              (std::vector<JLinkChange>{{Kind::RouteChanged, JLinkType::eWireless}}));
}

TEST(JLinkChangeDetectorTest, AfterLostMessagesTheLinksAreTakenAfreshAndTheRouteLookedAt)
{
    FakeMachine machine;
    machine.links = {link("lan0", kLan0, false)};
    machine.setDefaultRoute("10.1.0.2", kLan0);
    JLinkChangeDetector detector(machine.sources());
    detector.reset();

    machine.links = {link("lan0", kLan0, true)};
    machine.setDefaultRoute("10.1.0.3", kLan0);
    // Links are compared first and the route second: lan0 coming up and the gateway moving are
    // reported in that order.
    EXPECT_EQ(detector.onMessagesLost(), (std::vector<JLinkChange>{{Kind::Established, JLinkType::eEthernet},
                                                                   {Kind::RouteChanged, JLinkType::eEthernet}}));
    // lan0 is known up now: its running message is no change.
    EXPECT_EQ(feed(detector, "link-lan0-running"), kNothing);
    EXPECT_EQ(feed(detector, "link-lan0-down"), (std::vector<JLinkChange>{{Kind::Lost, 0}}));
}

// The connected cards known before the lost messages and those read afresh are
// compared as single messages would have been: the first card up and the last down.
TEST(JLinkChangeDetectorTest, LinksThatChangedWhileMessagesWereLostAreReported)
{
    FakeMachine machine;
    machine.links = {link("lan0", kLan0, false), link("wlan0", kWlan0, false)};
    machine.setDefaultRoute("10.1.0.2", kLan0);
    JLinkChangeDetector detector(machine.sources());
    detector.reset();

    const struct
    {
        const char* story;
        std::vector<LinkInterface> links;
        std::vector<JLinkChange> changes;
    } steps[] = {
        {"lan0 up", {link("lan0", kLan0, true), link("wlan0", kWlan0, false)}, {{Kind::Established, JLinkType::eEthernet}}},
        {"lan0 down", {link("lan0", kLan0, false), link("wlan0", kWlan0, false)}, {{Kind::Lost, 0}}},
        {"wlan0 up", {link("lan0", kLan0, false), link("wlan0", kWlan0, true)}, {{Kind::Established, JLinkType::eWireless}}},
        {"wlan0 down, lan0 up: still connected", {link("lan0", kLan0, true), link("wlan0", kWlan0, false)}, {}},
        {"lan0 gone", {link("wlan0", kWlan0, false)}, {{Kind::Lost, 0}}},
        {"both up: no single type", {link("lan0", kLan0, true), link("wlan0", kWlan0, true)},
         {{Kind::Established, JLinkType::eEthernet}}},
    };
    for (const auto& step : steps) {
        machine.links = step.links;
        EXPECT_EQ(detector.onMessagesLost(), step.changes) << step.story;
    }
    // Links that cannot be read are no change.
    machine.linksError = 5;
    // A failed link read keeps the last known state, so nothing is reported.
    EXPECT_EQ(detector.onMessagesLost(), kNothing);
}

TEST(JLinkChangeDetectorTest, ConnectedWithADefaultRouteOrAConnectedCard)
{
    const struct
    {
        const char* story;
        std::vector<LinkInterface> links;
        uint32 routeInterface; // 0: no default route
        uint32 linksError;
        uint32 routesError;
        bool connected;
        int32 linkType;
    } cases[] = {
        {"nothing up", {link("lan0", kLan0, false), link("tun0", kTun0, true)}, 0, 0, 0, false, 1},
        {"a card up, no route", {link("lan0", kLan0, true)}, 0, 0, 0, true, 1},
        {"route over a card", {link("lan0", kLan0, true)}, kLan0, 0, 0, true, 1},
        {"route over a tunnel", {link("lan0", kLan0, false), link("tun0", kTun0, true)}, kTun0, 0, 0, true, 4},
        {"route over wireless", {link("wlan0", kWlan0, true)}, kWlan0, 0, 0, true, 2},
        {"routes unreadable", {link("lan0", kLan0, false)}, 0, 0, 5, false, 1},
        {"nothing readable", {}, 0, 5, 5, true, 1},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.links = c.links;
        if (c.routeInterface != 0) machine.setDefaultRoute("10.0.0.1", c.routeInterface);
        machine.linksError = c.linksError;
        machine.routesError = c.routesError;
        // Built without reset; isConnected reads the machine directly.
        const JLinkChangeDetector detector(machine.sources());
        // Starts at -1, so every case shows that isConnected writes the type even when it reports
        // not connected.
        int32 type = -1;
        EXPECT_EQ(detector.isConnected(type), c.connected) << c.story;
        EXPECT_EQ(type, c.linkType) << c.story;
    }
}

} // namespace
} // namespace sockets::jinet
