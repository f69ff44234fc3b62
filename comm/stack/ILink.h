#pragma once
// The connection from a lower stack to the stack above it. The lower stack owns
// the link (as its target); the upper stack keeps it weakly (as its source).

#include <memory>

#include "comm/stack/Packet.h"

namespace comm::stack {

class IStack;

class ILink
{
public:
    // The stack the link leads to, while it lives and the link was not reset.
    virtual std::shared_ptr<IStack> getStack() const = 0;
    // Drops the stack: the link stays but leads nowhere.
    virtual void reset() = 0;
    virtual ~ILink() = default;
    // Forward to the stack's push and pull: 2000, or 2002 without a stack.
    virtual int32 push(PacketList& packets) = 0;
    virtual int32 pull(PacketList& packets) = 0;
};

} // namespace comm::stack
