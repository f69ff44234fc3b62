#pragma once
// Creates and connects one socket asynchronously on a scheduler (to the address its
// address source chooses) and hands it to a listener. The connection stages drive it;
// they use no result of its operations, its outcome reaches the listener.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Connect/ISocketConnectManagerListener.h"

namespace sockets::jinet {
class IAddressSource;
}

namespace sockets::jscheduler {

class IScheduler;

class ISocketConnectManager
{
public:
    virtual ~ISocketConnectManager() = default;

    // Where the next connects go: the address the source chooses, at the port.
    virtual void setAddressSource(std::shared_ptr<jinet::IAddressSource> source, uint16 port) = 0;
    // ORs connection-kind bits into the kind word given to the socket it creates.
    virtual void addKindBits(uint32 bits) = 0;
    // Holding a connected socket, hands it to the listener at once; otherwise
    // keeps scheduler and listener and begins resolving and connecting.
    virtual void start(IScheduler& scheduler, std::weak_ptr<ISocketConnectManagerListener> listener) = 0;
    // Closes and drops its socket.
    virtual void close() = 0;
    // Cancels the pending resolution, withdraws its socket from the scheduler's
    // socket monitor, closes and drops it; the listener hears nothing more.
    virtual void cancel() = 0;
};

} // namespace sockets::jscheduler
