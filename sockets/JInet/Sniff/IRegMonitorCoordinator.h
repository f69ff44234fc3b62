#pragma once
// The instance's registry monitor coordinator (service 400): one thread that waits for
// the change notifications of every monitor added to it.

#include <memory>

#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IRegMonitor;

class IRegMonitorCoordinator : public IJInetService
{
public:
    // Keeps the monitor and starts waiting for its changes.
    virtual void addMonitor(const std::shared_ptr<IRegMonitor>& monitor) = 0;
    // Stops waiting for the monitor's changes and lets it go; an unknown monitor is ignored.
    virtual void removeMonitor(IRegMonitor* monitor) = 0;
};

} // namespace sockets::jinet
