#pragma once
// Receives what a direct proxy sniffer (or the registry sniffer) finds. The
// discovery code that runs the sniffers gives it its callbacks.

namespace sockets::jinet {

class IDirectSnifferListener
{
public:
    virtual ~IDirectSnifferListener() = default;
};

} // namespace sockets::jinet
