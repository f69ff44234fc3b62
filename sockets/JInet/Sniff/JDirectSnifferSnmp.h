#pragma once
// The "Dynamic" sniffer: walks this machine's TCP connection table through the
// SNMP extension agent (JSnmpApi) and reports the far end of every connection
// as a weak proxy candidate: HTTP with score 20, or SOCKS with score 15 on port
// 1080, source bit Dynamic. Ends that cannot be a proxy are skipped: no address
// (listening rows), 127.0.0.0/8, this machine's own addresses, and the 17
// service ports (mail, file sharing, directory...). The walk runs inside start,
// on the scheduler thread.

#include <vector>

#include "sockets/JInet/Sniff/JDirectProxySniffer.h"
#include "sockets/JInet/Sniff/JSnmpApi.h"

namespace sockets::jinet {

class JDirectSnifferSnmp final : public JDirectProxySniffer
{
public:
    // The far end of one connection: the address in network order, the port.
    struct Connection
    {
        uint32 ipv4 = 0;
        uint16 port = 0;
    };

    static constexpr uint32 kHttpScore = 20;
    static constexpr uint32 kSocksScore = 15;
    static constexpr uint16 kSocksPort = 1080;

protected:
    void handleSniff() override;

private:
    // The rows of the walk, in table order (a failed query ends it).
    std::vector<Connection> _walkConnections() const;
    // Reports the rows that may be proxies; answers how many.
    uint32 _publishConnections(const std::vector<Connection>& connections) const;

    JSnmpApi _api;
};

} // namespace sockets::jinet
