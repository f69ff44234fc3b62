#pragma once
// What the neighbours and their peer controllers need of the endpoint
// session: its id and quantum, the connection monitor the join handlers
// report to, the records of its transports and the protocol version they
// speak. The endpoint session implements it.

#include <memory>

#include "comm/session/rpc/IRpcConnectionMonitor.h"
#include "comm/session/rpc/SessionTransportGroups.h"
#include "comm/session/schedule/IQuantumSession.h"

namespace comm::session::rpc {

class IEPSession : public comm::session::schedule::IQuantumSession
{
public:
    // Empty once the session has let it go.
    virtual std::shared_ptr<IRpcConnectionMonitor> getConnectionMonitor() const = 0;
    virtual const SessionTransportGroups& transportGroups() const = 0;
    // The session's configured version (the process-wide one unless its own
    // setting says otherwise); below 16 the transports speak protocol id 1.
    virtual uint16 protocolVersion() const = 0;
};

} // namespace comm::session::rpc
