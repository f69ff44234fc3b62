#pragma once
// The one outcome of a connection attempt, with the caller's cookie for the attempt.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {
class JSocket;
}

namespace sockets::jinet {

class IConnectorListener
{
public:
    virtual ~IConnectorListener() = default;
    // The connected socket, ready for the caller's traffic (plain bytes over any TLS).
    virtual void connected(uint32 cookie, const std::shared_ptr<jscheduler::JSocket>& socket) = 0;
    virtual void failed(uint32 cookie, const QvResult& result) = 0;
    virtual void cancelled(uint32 cookie) = 0;
    virtual void timedOut(uint32 cookie) = 0;
};

} // namespace sockets::jinet
