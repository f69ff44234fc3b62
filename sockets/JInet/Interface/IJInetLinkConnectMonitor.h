#pragma once
// The link connect monitor (service 407): watches the network links while monitoring is
// switched on in the product's storage, tells its listeners of the first link coming
// up, the last one going down and default-route moves, and answers whether the
// computer is connected.

#include <memory>

#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IJInetLinkConnectListener;
class JInetConfig;

class IJInetLinkConnectMonitor : public IJInetService
{
public:
    // Keeps the configuration (not owned) and reads whether monitoring is switched on;
    // the configuration calls it when the monitor is installed.
    virtual void setConfig(JInetConfig* config) = 0;
    // Starts monitoring; a monitor that is switched off logs so and does nothing more.
    virtual void start() = 0;
    // Listeners are held weakly (one entry per listener); expired ones are skipped.
    virtual void addListener(const std::weak_ptr<IJInetLinkConnectListener>& listener) = 0;
    virtual void removeListener(const std::weak_ptr<IJInetLinkConnectListener>& listener) = 0;
    // True when the computer has a default route or a connected network card, with the
    // link type (JLinkType) of the default route's link (eEthernet without a route) in
    // linkType when given. A monitor switched off, or one that can read neither links
    // nor routes, answers true with eEthernet.
    virtual bool isConnected(int32* linkType) = 0;
};

} // namespace sockets::jinet
