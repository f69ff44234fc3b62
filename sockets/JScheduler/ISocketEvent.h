#pragma once
// Listener of a socket watched by the scheduler's socket monitor.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

class JSocket;

class ISocketEvent
{
public:
    // Interest bits of setSocketListener and readiness bits of onSocketEvent
    // (the WinSock select sets); several may be set together.
    static constexpr uint32 kWritable = 1;
    static constexpr uint32 kReadable = 2;
    static constexpr uint32 kError = 4;

    virtual ~ISocketEvent() = default;
    // Called on the loop's thread with the socket of the entry and its non-zero
    // readiness mask. The listener may add, change or free entries meanwhile.
    virtual void onSocketEvent(const std::shared_ptr<JSocket>& socket, uint32 readiness) = 0;
};

} // namespace sockets::jscheduler
