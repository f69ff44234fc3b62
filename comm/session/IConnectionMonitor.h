#pragma once
// Where the transport reports a session's connection events: a join that
// ended (successfully or not), a second connection event that no session
// serves, and a connection that was lost. Connection ids are the peer
// controllers' ids. Called on the session's thread.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::session {

template <class Request, class Response>
class IConnectionMonitor
{
public:
    virtual ~IConnectionMonitor() = default;
    // The join on the connection ended with the response's result code.
    virtual int32 connected(int32 connectionId, const Request& request, const Response& response) = 0;
    virtual int32 changed(int32 connectionId, const Request& request, const Response& response) = 0;
    virtual int32 disconnected(int32 connectionId) = 0;
};

} // namespace comm::session
