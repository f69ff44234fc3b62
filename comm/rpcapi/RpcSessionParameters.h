#pragma once
// What an RPC agent opens its session with, and the form of the opener.

#include <functional>
#include <memory>

#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/app/service/ApplicationServicesStats.h"
#include "comm/session/rpc/IRpcSession.h"

namespace comm::rpcapi {

struct RpcSessionParameters
{
    int64 sessionId = 0;
    uint16 sessionKind = 0;
    std::shared_ptr<app::service::ApplicationServicesConfig> config;
    std::shared_ptr<app::service::ApplicationServicesStats> stats;
};

// Makes and opens the session, on the application thread under the warden.
using RpcSessionOpener =
    std::function<int32(const RpcSessionParameters& parameters, std::shared_ptr<session::rpc::IRpcSession>& out)>;

} // namespace comm::rpcapi
