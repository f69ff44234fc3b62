#pragma once
// How a neighbour's connection is built and torn down: the peer controller
// owns the io stack of the join and the RPC transport stack above it.

#include <memory>

#include "comm/session/rpc/ConnectProperties.h"

namespace comm::io::stack {
class IoStack;
}
namespace comm::transport::rpc {
class RpcTransportStack;
}

namespace comm::session::rpc {

class IEPSessionCore;

class IPeerController
{
public:
    virtual ~IPeerController() = default;
    virtual IEPSessionCore* getCore() const = 0;
    // The routing peer's id; 0 before init.
    virtual int32 getConnectionId() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool canConnect() const = 0;
    // Builds the transport and starts the join: ePreconditionFailed (2021)
    // unless canConnect; the build's failure (what was built is closed).
    virtual int32 connect(const ConnectProperties& properties) = 0;
    // After a successful join: wires the neighbour's channels into the
    // transport. 2021 unless connecting; the first failure disconnects.
    virtual int32 completeConnect() = 0;
    // Closes and drops the join io stack and the transport stack.
    virtual void disconnect() = 0;
    virtual int32 buildTransport(const ConnectProperties& properties,
                                 std::shared_ptr<comm::io::stack::IoStack>& joinDevice,
                                 std::shared_ptr<comm::transport::rpc::RpcTransportStack>& transport) = 0;
};

} // namespace comm::session::rpc
