#pragma once
// A socket provider of one server.

#include <atomic>
#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Connect/ISocketProvider.h"

namespace sockets::jscheduler {
class IScheduler;
class JSocket;
} // namespace sockets::jscheduler

namespace sockets::jinet {

class ISocketConnectListener;
class ISocketConnector;

class ISimpleSocketProvider : public ISocketProvider
{
public:
    // Blocks the calling thread until connected, failed or cancelled (the flag, which
    // another thread may set, is read every 20 ms at most; null: none). eNoError with
    // the socket; 2028 when cancelled first.
    virtual int32 connect(uint32 limitMs, std::shared_ptr<jscheduler::JSocket>& socket,
                          const std::atomic<bool>* cancelFlag) = 0;
    // On the scheduler's thread; the listener hears the outcome there unless the request
    // is cancelled through the canceller.
    virtual int32 connectAsync(jscheduler::IScheduler& scheduler, uint32 limitMs,
                               std::shared_ptr<ISocketConnectListener> listener,
                               std::shared_ptr<ISocketConnector>& canceller) = 0;
};

} // namespace sockets::jinet
