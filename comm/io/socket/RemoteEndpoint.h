#pragma once
// The remote end of a connection made to an assembly's server list, as the
// connection descriptor names it once the socket is connected.

#include "comm/config/ServerAddresses.h"
#include "comm/io/socket/Endpoint.h"

namespace comm::io::socket {

// The IP text at the host index the provider reports (index 0 when that index is
// 0 or outside the host list), or the host text when the IP list has no entry
// there; the socket's remote port when it is one of the configured ports, else
// the first configured port.
Endpoint remoteEndpointOf(const config::ServerAddresses& servers, int32 hostIndex, uint16 socketRemotePort);

} // namespace comm::io::socket
