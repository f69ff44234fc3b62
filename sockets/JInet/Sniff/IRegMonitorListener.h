#pragma once
// Told each time the values of a watched registry key change, and once when the key is
// no longer watched. Both calls come on the registry monitor's thread.

namespace sockets::jinet {

class IRegMonitorListener
{
public:
    virtual ~IRegMonitorListener() = default;
    virtual void onRegistryChanged() = 0;
    // The monitor was removed (or its coordinator went): no call follows.
    virtual void onRegistryMonitorStopped() = 0;
};

} // namespace sockets::jinet
