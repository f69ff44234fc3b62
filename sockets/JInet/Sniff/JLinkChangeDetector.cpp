/*
 * Keeps the machine's non-loopback links (index to kind and running state) and the default route's
 * next hop. It turns route-netlink batches into link events: Established when the first physical
 * card starts running, Lost when the last one stops or is removed, and RouteChanged when the
 * default next hop changes. reset seeds both from fresh reads; before it runs, every link in a
 * batch is new to the detector. onMessagesLost rebuilds the state after lost messages. isConnected
 * reads links and routes afresh and leaves the kept state alone; a missing source reads as not
 * supported.
 */
#include "sockets/JInet/Sniff/JLinkChangeDetector.h"

#include <optional>

#include "platform/net/DefaultRoute.h"
#include "platform/net/RouteNetlinkSocket.h"
#include "platform/win32/Win32ErrorCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Sniff/IJInetLinkConnectListener.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFunction = u"sockets::jinet::JLinkChangeDetector";

int32 typeOfCard(const platform::net::LinkKind& kind)
{
    return kind.isWireless ? JLinkType::eWireless : JLinkType::eEthernet;
}

int32 typeOfRouteLink(const platform::net::LinkKind& kind)
{
    if (kind.isWireless) return JLinkType::eWireless;
    // Route links add the VPN type for virtual links; cards themselves are only wireless or
    // Ethernet.
    return kind.isVirtual() ? JLinkType::eVpn : JLinkType::eEthernet;
}

} // namespace

JLinkSources JLinkSources::machine()
{
    return {platform::net::listLinkInterfaces, platform::net::machineLinkClassifier(), platform::net::dumpIpv4Routes};
}

JLinkChangeDetector::JLinkChangeDetector(JLinkSources sources) : _sources(std::move(sources))
{
}

void JLinkChangeDetector::reset()
{
    _resyncLinks();
    std::string nextHop;
    uint32 interfaceIndex = 0;
    bool exists = false;
    // A failed read or a missing default route leaves the last next hop as it was.
    if (_readDefaultNextHop(nextHop, interfaceIndex, exists) == 0 && exists) _lastNextHop = nextHop;
}

void JLinkChangeDetector::_resyncLinks()
{
    uint32 error = 0;
    std::map<uint32, KnownLink> links = _readLinks(error);
    // On failure the previous links are kept, so a passing error does not make every card look
    // gone.
    if (error != 0) {
        QvDebug::logMessage(1, kFunction, nullptr, u"Failed to list the network links: err=%u", error);
        return;
    }
    _links = std::move(links);
}

std::vector<JLinkChange> JLinkChangeDetector::onBatch(const platform::net::NetlinkBatch& batch)
{
    std::vector<JLinkChange> changes;
    bool routeTableRead = false;
    for (const platform::net::NetlinkRecord& record : batch.records) {
        if (record.kind == platform::net::NetlinkRecord::Kind::Link) {
            _onLink(record.link, changes);
            continue;
        }
        // The table is read as it is now: once per receive says all that the receive's
        // route messages can.
        if (routeTableRead || !platform::net::isMainIpv4Route(record.route)) continue;
        routeTableRead = true;
        _onRouteTableChange(changes);
    }
    return changes;
}

std::vector<JLinkChange> JLinkChangeDetector::onMessagesLost()
{
    std::vector<JLinkChange> changes;
    // The lost messages may have held the first card coming up or the last going down.
    const bool wasConnected = !_connectedCards().empty();
    _resyncLinks();
    const std::vector<const KnownLink*> connected = _connectedCards();
    if (!wasConnected && !connected.empty()) {
        // Several cards coming up together are reported as Ethernet; only a single card gives its
        // own type.
        changes.push_back({JLinkChange::Kind::Established,
                           connected.size() == 1 ? typeOfCard(connected.front()->kind) : JLinkType::eEthernet});
    } else if (wasConnected && connected.empty()) {
        changes.push_back({JLinkChange::Kind::Lost, 0});
    }
    // The route is checked whether or not a link event came out.
    _onRouteTableChange(changes);
    return changes;
}

void JLinkChangeDetector::_onLink(const platform::net::NetlinkLinkRecord& record, std::vector<JLinkChange>& changes)
{
    const auto known = _links.find(record.index);
    const bool wasRunning = known != _links.end() && known->second.isRunning;

    if (record.removed) {
        // Removal of an unknown index gives nothing.
        if (known == _links.end()) return;
        const bool wasConnectedCard = wasRunning && known->second.kind.isPhysical();
        _links.erase(known);
        // Lost is reported only when the removed card was running and physical and no other such
        // card is left.
        if (wasConnectedCard && _connectedCards().empty()) changes.push_back({JLinkChange::Kind::Lost, 0});
        return;
    }

    platform::net::LinkInterface link;
    link.name = record.name;
    link.index = record.index;
    link.hardwareType = record.hardwareType;
    link.isRunning = record.isRunning;
    // A new index gets an entry here; without a classifier its kind stays the default one.
    KnownLink& current = _links[record.index];
    // A link's kind is fixed once known; its folder may already be gone when a late message comes.
    if (known == _links.end() && _sources.classify) current.kind = _sources.classify(link);
    current.isRunning = record.isRunning;
    // Virtual links, and messages that do not change the running state, give no event.
    if (!current.kind.isPhysical() || wasRunning == record.isRunning) return;

    const std::vector<const KnownLink*> connected = _connectedCards();
    // Example: with two cards running, one stopping leaves one connected and gives nothing. A stop
    // with none left gives Lost, and a start leaving exactly one gives Established.
    if (record.isRunning && connected.size() == 1) {
        changes.push_back({JLinkChange::Kind::Established, typeOfCard(connected.front()->kind)});
    } else if (!record.isRunning && connected.empty()) {
        changes.push_back({JLinkChange::Kind::Lost, 0});
    }
}

void JLinkChangeDetector::_onRouteTableChange(std::vector<JLinkChange>& changes)
{
    std::string nextHop;
    uint32 interfaceIndex = 0;
    bool exists = false;
    // A vanished default route keeps the old next hop, so that same hop coming back later gives no
    // event.
    if (_readDefaultNextHop(nextHop, interfaceIndex, exists) != 0 || !exists || nextHop == _lastNextHop) return;
    _lastNextHop = nextHop;
    changes.push_back({JLinkChange::Kind::RouteChanged, _routeLinkType(interfaceIndex, _links)});
}

bool JLinkChangeDetector::isConnected(int32& linkType) const
{
    linkType = JLinkType::eEthernet;
    uint32 linksError = 0;
    const std::map<uint32, KnownLink> links = _readLinks(linksError);
    std::string nextHop;
    uint32 interfaceIndex = 0;
    bool routeExists = false;
    const uint32 routesError = _readDefaultNextHop(nextHop, interfaceIndex, routeExists);
    // The machine is taken as connected, with type Ethernet, only when both reads fail.
    if (linksError != 0 && routesError != 0) return true;

    if (routeExists) {
        linkType = _routeLinkType(interfaceIndex, links);
        return true;
    }
    // With no default route, the machine is connected when any physical link runs, and the type
    // stays Ethernet.
    for (const auto& [index, link] : links) {
        if (link.isRunning && link.kind.isPhysical()) return true;
    }
    return false;
}

std::vector<const JLinkChangeDetector::KnownLink*> JLinkChangeDetector::_connectedCards() const
{
    std::vector<const KnownLink*> connected;
    for (const auto& [index, link] : _links) {
        if (link.isRunning && link.kind.isPhysical()) connected.push_back(&link);
    }
    return connected;
}

int32 JLinkChangeDetector::_routeLinkType(uint32 interfaceIndex, const std::map<uint32, KnownLink>& known) const
{
    const auto found = known.find(interfaceIndex);
    if (found != known.end()) return typeOfRouteLink(found->second.kind);
    uint32 error = 0;
    // An interface not in the given map is looked up in a fresh read; a failed read or a still
    // unknown index gives Ethernet.
    const std::map<uint32, KnownLink> fresh = _readLinks(error);
    const auto freshFound = fresh.find(interfaceIndex);
    return freshFound != fresh.end() ? typeOfRouteLink(freshFound->second.kind) : JLinkType::eEthernet;
}

std::map<uint32, JLinkChangeDetector::KnownLink> JLinkChangeDetector::_readLinks(uint32& error) const
{
    std::map<uint32, KnownLink> links;
    std::vector<platform::net::LinkInterface> interfaces;
    // A missing lister gives the not-supported error and an empty map.
    error = _sources.listInterfaces ? _sources.listInterfaces(interfaces) : platform::win32::kErrorNotSupported;
    if (error != 0) return links;
    for (const platform::net::LinkInterface& link : interfaces) {
        if (link.isLoopback) continue;
        // A repeated index keeps the last interface's kind and state.
        KnownLink& known = links[link.index];
        if (_sources.classify) known.kind = _sources.classify(link);
        known.isRunning = link.isRunning;
    }
    return links;
}

uint32 JLinkChangeDetector::_readDefaultNextHop(std::string& nextHop, uint32& interfaceIndex, bool& exists) const
{
    std::vector<platform::net::NetlinkRouteRecord> routes;
    const uint32 error = _sources.listRoutes ? _sources.listRoutes(routes) : platform::win32::kErrorNotSupported;
    // On error, nextHop, interfaceIndex and exists are left as they were; with no default route,
    // only exists is set, to false.
    if (error != 0) {
        QvDebug::logMessage(1, kFunction, nullptr, u"Failed to read the routing table: err=%u", error);
        return error;
    }
    const std::optional<platform::net::DefaultRoute> route = platform::net::defaultRouteOf(routes);
    exists = route.has_value();
    if (exists) {
        nextHop = route->nextHop;
        interfaceIndex = route->interfaceIndex;
    }
    return 0;
}

} // namespace sockets::jinet
