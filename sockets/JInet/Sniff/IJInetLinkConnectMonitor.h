#pragma once
// The link connect monitor (service 407): watches the network links while monitoring is
// switched on in the product's storage.

#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class JInetConfig;

class IJInetLinkConnectMonitor : public IJInetService
{
public:
    // Keeps the configuration (not owned) and reads whether monitoring is switched on;
    // the configuration calls it when the monitor is installed.
    virtual void setConfig(JInetConfig* config) = 0;
    // Starts monitoring; a monitor that is switched off logs so and does nothing more.
    virtual void start() = 0;
};

} // namespace sockets::jinet
