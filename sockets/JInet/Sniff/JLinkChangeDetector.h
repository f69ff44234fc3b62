#pragma once
// Turns the link and route messages of the network into the link monitor's three
// reports. It keeps what it last knew of every link (its kind and whether it was
// operationally up) and the last default route's next hop:
//   - a network card coming up, when it is then the only connected card:
//     established, with its type (wireless, else Ethernet);
//   - a connected network card going down or away, when no card is left
//     connected: lost;
//   - a change of the main routing table that moves the default route to another
//     next hop: route changed, with the type of the route's link (wireless,
//     else VPN for a virtual link, else Ethernet).
// A second card coming up, one of two going down and a table change that leaves
// the next hop as it was report nothing. A failed read is logged at level 1 and
// reports nothing.
//
// reset and onBatch belong to one thread (the monitor's); isConnected reads the
// machine afresh and may be called from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/net/LinkInterfaces.h"
#include "platform/net/NetworkAdapters.h"
#include "platform/net/RouteNetlinkMessages.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

// Where the detector reads the links and routes of the machine; tests give links
// of their own a kind (every link a test can make is virtual).
struct JLinkSources
{
    std::function<uint32(std::vector<platform::net::LinkInterface>&)> listInterfaces;
    platform::net::LinkClassifier classify;
    std::function<uint32(std::vector<platform::net::NetlinkRouteRecord>&)> listRoutes;

    // listLinkInterfaces, the machine's classifier and dumpIpv4Routes.
    static JLinkSources machine();
};

struct JLinkChange
{
    enum class Kind { Established, Lost, RouteChanged };
    Kind kind = Kind::Established;
    int32 linkType = 0; // JLinkType; 0 for Lost

    bool operator==(const JLinkChange&) const = default;
};

class JLinkChangeDetector
{
public:
    explicit JLinkChangeDetector(JLinkSources sources);
    JLinkChangeDetector(const JLinkChangeDetector&) = delete;
    JLinkChangeDetector& operator=(const JLinkChangeDetector&) = delete;

    // Takes the links and the default route of now as what it knows.
    void reset();
    // The reports that the messages of one receive make, in order.
    std::vector<JLinkChange> onBatch(const platform::net::NetlinkBatch& batch);
    // After messages were lost: takes the links afresh, reports a connection
    // established when no card was connected and one or more are now (with the
    // card's type when exactly one), lost when the last went, then looks at the
    // default route as after any change of the route table.
    std::vector<JLinkChange> onMessagesLost();

    // True with the type of the default route's link (eEthernet without a route)
    // when there is a default route or a connected network card; true with
    // eEthernet when neither links nor routes can be read.
    bool isConnected(int32& linkType) const;

private:
    struct KnownLink
    {
        platform::net::LinkKind kind;
        bool isRunning = false;
    };

    void _resyncLinks();
    void _onLink(const platform::net::NetlinkLinkRecord& record, std::vector<JLinkChange>& changes);
    void _onRouteTableChange(std::vector<JLinkChange>& changes);
    std::vector<const KnownLink*> _connectedCards() const;
    // The type of a route's link; the link's kind comes from what is known, else afresh.
    int32 _routeLinkType(uint32 interfaceIndex, const std::map<uint32, KnownLink>& known) const;
    std::map<uint32, KnownLink> _readLinks(uint32& error) const;
    uint32 _readDefaultNextHop(std::string& nextHop, uint32& interfaceIndex, bool& exists) const;

    JLinkSources _sources;
    std::map<uint32, KnownLink> _links; // by interface index
    std::string _lastNextHop;
};

} // namespace sockets::jinet
