#pragma once
// Which io a connection runs on: the io system (0, the socket library's
// sockets, is the only one) and the transport (0 TCP, 1 UDP).

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::net {

struct IoSystem
{
    static constexpr uint32 kSocketLibrary = 0;
    static constexpr uint32 kTcp = 0;
    static constexpr uint32 kUdp = 1;

    uint32 system = kSocketLibrary;
    uint32 transport = kTcp;

    // The socket library's sockets over TCP or UDP: what the assemblers build.
    bool isSocketTcpOrUdp() const { return system == kSocketLibrary && (transport == kTcp || transport == kUdp); }

    bool operator==(const IoSystem&) const = default;
};

} // namespace comm::io::net
