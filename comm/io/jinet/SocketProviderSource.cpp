/*
 * The default provider creator uses the socket library's UDP gateway provider for transport 1 and
 * the regular gateway provider for every other transport. It passes the session, the joined
 * addresses and the ports through unchanged.
 */
#include "comm/io/jinet/SocketProviderSource.h"

#include "comm/io/net/IoSystem.h"
#include "sockets/JInet/Assembly/JInetInterface.h"

namespace comm::io::jinet {

int32 gatewaySocketProvider(int32 sessionId, uint32 transport, const QvString& ipv4Text, const QvString& hostNames,
                            const std::vector<uint16>& ports, std::shared_ptr<sockets::jinet::ISocketProvider>& out)
{
    using sockets::jinet::JInetInterface;
    if (transport == net::IoSystem::kUdp)
        return JInetInterface::createAltOrloSocketProvider(sessionId, ipv4Text, hostNames, ports, out);
    return JInetInterface::createOrloSocketProvider(sessionId, ipv4Text, hostNames, ports, out);
}

} // namespace comm::io::jinet
