#pragma once
// Told each time something changes under a watched registry key.

namespace sockets::jinet {

class IRegMonitorListener
{
public:
    virtual ~IRegMonitorListener() = default;
    virtual void onRegistryChanged() = 0;
};

} // namespace sockets::jinet
