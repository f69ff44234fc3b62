#pragma once
// What the RPC adaptors and the application's neighbour objects ask of the
// agent that carries their calls over one endpoint session. Results are
// QvResult codes.

#include <memory>

#include "comm/rpcapi/RequestContext.h"
#include "comm/rpcapi/RpcCallRequest.h"
#include "comm/rpcapi/RpcResponse.h"

namespace comm::rpc {
class ServiceAdaptor;
}

namespace comm::rpcapi {

class ClientAdaptor;
class INeighborObject;

class IRpcAgent
{
public:
    virtual int64 getSessionId() const = 0;
    // The session's status of the neighbour (3 when it cannot be had).
    virtual int32 getNeighborStatus(int32 neighbourId, int32 flags) = 0;
    virtual ~IRpcAgent() = default;
    virtual int32 associateNeighbor(INeighborObject* neighbour) = 0;
    virtual int32 associateService(comm::rpc::ServiceAdaptor* service) = 0;
    virtual int32 dissociateNeighbor(int32 neighbourId) = 0;
    virtual int32 dissociateClient(int32 neighbourId, int32 clientId) = 0;
    virtual int32 dissociateService(int32 neighbourId) = 0;
    virtual int32 connectNeighbor(int32 neighbourId) = 0;
    virtual int32 disconnectNeighbor(int32 neighbourId) = 0;
    // Sets the channel from which sends wake an idle connection (the channel of
    // the priority class) and the neighbours' idle timeout.
    virtual int32 setChannelPriority(int32 priorityClass, int32 value) = 0;
    virtual int32 postRequest(ClientAdaptor* client, const RpcCallRequestPtr& request) = 0;
    virtual int32 cancelRequest(int32 neighbourId, int32 clientId) = 0;
    virtual int32 postResponse(const RpcResponsePtr& response, const RequestContext& context) = 0;
};

} // namespace comm::rpcapi
