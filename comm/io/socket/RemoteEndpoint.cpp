/*
 * Names the remote end of a connected socket from the configured server list. It picks the host
 * text by host index and checks the socket's port against the configured ports.
 */
#include "comm/io/socket/RemoteEndpoint.h"

#include <algorithm>

namespace comm::io::socket {
namespace {

QvString hostTextAt(const config::ServerAddresses& servers, size_t index)
{
    if (index < servers.ips.size())
        return servers.ips[index];
    if (index < servers.addresses.size())
        return servers.addresses[index];
    return QvString();
}

uint16 configuredPort(const config::ServerAddresses& servers, uint16 socketRemotePort)
{
    const auto& ports = servers.ports;
    // For example, with ports 443 and 80 configured, a socket on port 80 keeps 80 and one on 8080
    // gets 443. With no ports configured, the socket's own port is kept.
    if (std::find(ports.begin(), ports.end(), static_cast<int32>(socketRemotePort)) != ports.end())
        return socketRemotePort;
    return ports.empty() ? socketRemotePort : static_cast<uint16>(ports.front());
}

} // namespace

Endpoint remoteEndpointOf(const config::ServerAddresses& servers, int32 hostIndex, uint16 socketRemotePort)
{
    const size_t index = static_cast<size_t>(servers.indexToUse(hostIndex));
    return Endpoint(hostTextAt(servers, index), configuredPort(servers, socketRemotePort));
}

} // namespace comm::io::socket
