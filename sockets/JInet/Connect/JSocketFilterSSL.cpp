/*
 * Wraps a TLS connection in an SslPacketProcessor and installs it as the socket's packet filter,
 * passing on the raw bytes that arrived with the end of the handshake.
 */
#include "sockets/JInet/Connect/JSocketFilterSSL.h"

#include "sockets/JInet/Connect/SslPacketProcessor.h"

namespace sockets::jinet {

JSocketFilterSSL::JSocketFilterSSL(std::shared_ptr<linksec::IConnection> connection,
                                   const std::vector<uint8>& firstRawInput)
    : JSocketPacketFilter(std::make_shared<SslPacketProcessor>(std::move(connection)), firstRawInput)
{
}

} // namespace sockets::jinet
