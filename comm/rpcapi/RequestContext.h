#pragma once
// Where an incoming request came from: its channel and the request message,
// handed to the service with the request and back with its response.

#include "comm/routing/rpc/ChannelKey.h"
#include "comm/routing/rpc/RpcMessage.h"

namespace comm::rpcapi {

struct RequestContext
{
    comm::routing::rpc::ChannelKey key;
    comm::routing::rpc::RpcMessagePtr request;
};

} // namespace comm::rpcapi
