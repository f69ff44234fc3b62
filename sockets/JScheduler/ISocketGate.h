#pragma once
// A limit on one direction of a socket's traffic. The scheduler only asks
// whether a transfer may happen now: a socket whose gate refuses is not watched
// for that direction in the current turn.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

class ISocketGate
{
public:
    virtual ~ISocketGate() = default;
    virtual bool canTransferNow() = 0;
    // allowed = how much of the requested length may go now (0: nothing).
    virtual void clamp(uint32 requested, uint32& allowed) = 0;
    // Books the bytes that were transferred.
    virtual void account(uint32 transferred) = 0;
};

} // namespace sockets::jscheduler
