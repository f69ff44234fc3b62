#pragma once
// The application's side of an RPC service: one request in, one response out;
// and the listeners told when the neighbour's service name changes.

#include "comm/rpcapi/RpcCallRequest.h"
#include "comm/rpcapi/RpcResponse.h"
#include "runtime/Shared/Code/IFoundationObject.h"

namespace comm::rpc {

class IRpcServiceHandler : public IFoundationObject
{
public:
    // A failure, or a success without a response, is answered to the requester
    // with an error response.
    virtual QvResult handleRequest(const comm::rpcapi::RpcCallRequestPtr& request,
                                   comm::rpcapi::RpcResponsePtr& response) = 0;
};

class IServiceNameListener : public IFoundationObject
{
public:
    virtual void serviceNameChanged(int32 neighbourId, const QvString& name) = 0;
};

} // namespace comm::rpc
