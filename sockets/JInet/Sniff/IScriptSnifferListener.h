#pragma once
// Receives what a script proxy sniffer finds. The discovery code that runs the
// sniffers gives it its callbacks.

namespace sockets::jinet {

class IScriptSnifferListener
{
public:
    virtual ~IScriptSnifferListener() = default;
};

} // namespace sockets::jinet
