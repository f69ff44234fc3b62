#pragma once
// What a link leads to. push takes a packet list moving up; pull appends the
// packets the callee has to send down. Their answers are informational: each
// layer logs and counts its own failures and raises an ErrorEvent where a
// failure must end the connection.

#include "comm/stack/Packet.h"

namespace comm::stack {

class ILinkTarget
{
public:
    virtual ~ILinkTarget() = default;
    virtual int32 push(PacketList& packets) = 0;
    virtual int32 pull(PacketList& packets) = 0;
};

} // namespace comm::stack
