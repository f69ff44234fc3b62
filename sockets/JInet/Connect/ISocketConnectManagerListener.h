#pragma once
// Hears the one outcome of a socket connect manager's start: the connected
// socket, or the failure. Called on the scheduler thread of the start; never
// after the manager was cancelled.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jscheduler {

class JSocket;

class ISocketConnectManagerListener
{
public:
    virtual ~ISocketConnectManagerListener() = default;
    virtual void onConnected(std::shared_ptr<JSocket> socket) = 0;
    virtual void onConnectFailed(const QvResult& result) = 0;
};

} // namespace sockets::jscheduler
