#pragma once
// Service 301, supplied by the host: makes the socket I/O monitors that the
// configuration's socket creators attach to every socket they create.

#include <memory>

#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jscheduler {
class ISocketIoMonitor;
}

namespace sockets::jinet {

class IJInetIoMonitorSource : public IJInetService
{
public:
    // A new monitor for one socket; empty when the host has none to give.
    virtual void createIoMonitor(std::shared_ptr<jscheduler::ISocketIoMonitor>& monitor) = 0;
};

} // namespace sockets::jinet
