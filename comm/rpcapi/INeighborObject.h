#pragma once
// What the RPC agent needs of the application's object for one neighbour (a
// gateway): its id, the addresses the session connects to, its delivery
// stream, and the connection status that the agent reports to it.

#include "comm/config/ServerAddresses.h"
#include "runtime/Shared/Code/IFoundationObject.h"

namespace comm::rpcapi {

class INeighborObject : public IFoundationObject
{
public:
    virtual int32 getId(int32& out) const = 0;
    virtual comm::config::ServerAddresses getAddresses() const = 0;
    virtual int32 getStream() const = 0;
    virtual void setStream(int32 stream) = 0;
    // Told on its delivery stream every time the agent reports.
    virtual int32 handleConnectionStatus(int32 status, int32 result) = 0;
};

} // namespace comm::rpcapi
