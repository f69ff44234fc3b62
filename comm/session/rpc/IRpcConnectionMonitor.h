#pragma once
// The connection monitor of an RPC endpoint session: join events carry the
// join request and the gateway's answer.

#include "comm/session/IConnectionMonitor.h"
#include "comm/session/rpc/ConnectResponse.h"

namespace comm::session::rpc {

using IRpcConnectionMonitor = IConnectionMonitor<ConnectProperties, ConnectResponse>;

} // namespace comm::session::rpc
