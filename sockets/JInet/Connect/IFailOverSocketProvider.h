#pragma once
// A socket provider over a list of gateway addresses that remembers which one last
// connected. Indexes name the provider's addresses; a negative index asks for the
// last good address, else for all of them.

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

class IFailOverSocketProvider : public ISocketProvider
{
public:
    // Blocks the calling thread until connected, failed or cancelled (the flag, which
    // another thread may set, is read every 20 ms at most; null: none). eNoError with
    // the socket and the index of its address; 2028 when cancelled first.
    virtual int32 connect(uint32 limitMs, bool noSsl, bool tcpCreatorFlag, std::shared_ptr<jscheduler::JSocket>& socket,
                          int32 index, int32& connectedIndex, const std::atomic<bool>* cancelFlag) = 0;
    // On the scheduler's thread; the listener hears the outcome there unless the request
    // is cancelled through the canceller. eBadIndex for an index beyond the list.
    virtual int32 connectToServer(jscheduler::IScheduler& scheduler, uint32 limitMs, bool noSsl, bool tcpCreatorFlag,
                                  std::shared_ptr<ISocketConnectListener> listener,
                                  std::shared_ptr<ISocketConnector>& canceller, int32 index) = 0;
    // The next request asks the record provider for a record that reaches this address by
    // its host name.
    virtual void setNextTarget(int32 index) = 0;
};

} // namespace sockets::jinet
