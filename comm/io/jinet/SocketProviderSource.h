#pragma once
// Where the JInet assembler gets the socket provider of a server set: by default
// the gateway socket provider of the socket library's session (the UDP variant
// for transport 1).

#include <functional>
#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Connect/ISocketProvider.h"

namespace comm::io::jinet {

// (session id, transport, IPv4 texts joined with ",", host names joined with ",",
// ports, out provider) -> the creator's answer.
using SocketProviderSource =
    std::function<int32(int32 sessionId, uint32 transport, const QvString& ipv4Text, const QvString& hostNames,
                        const std::vector<uint16>& ports, std::shared_ptr<sockets::jinet::ISocketProvider>& out)>;

// JInetInterface::createOrloSocketProvider, or createAltOrloSocketProvider for UDP.
int32 gatewaySocketProvider(int32 sessionId, uint32 transport, const QvString& ipv4Text, const QvString& hostNames,
                            const std::vector<uint16>& ports, std::shared_ptr<sockets::jinet::ISocketProvider>& out);

} // namespace comm::io::jinet
