#pragma once
// The session an RPC agent opens by default: an endpoint session over the
// session transport records of the agent's handles.

#include "comm/rpcapi/RpcSessionParameters.h"

namespace comm::rpcapi {

// 2022 when the handles lack the session's transport records; 2004; the
// session's open failure; else 2000 with the open session.
int32 openEndpointSession(const RpcSessionParameters& parameters, std::shared_ptr<session::rpc::IRpcSession>& out);

} // namespace comm::rpcapi
