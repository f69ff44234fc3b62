#pragma once
// A handler that sits in a device stack for a while and then finishes (the
// crypto handlers, the client join handler).

#include <memory>

#include "comm/io/stack/IIoStackComponent.h"

namespace comm::io::handler {

class IProtocolHandler : public stack::IIoStackComponent
{
public:
    // The link through which the io stack reaches the handler, or nothing.
    virtual std::shared_ptr<comm::stack::ILink> getIoTarget() const = 0;
    // Hands the packets to the handler's own push: 2000.
    virtual int32 pushInbound(comm::stack::PacketList& packets) = 0;
    virtual bool isDone() const = 0;
    virtual void markDone() = 0;
};

} // namespace comm::io::handler
