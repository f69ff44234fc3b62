#pragma once
// What the scheduler adapter needs of a device over a socket of the socket
// library: its descriptor, its socket (null until connected) and the listener
// the socket's readiness goes to.

#include <memory>

#include "comm/io/device/DeviceDescriptor.h"
#include "sockets/JScheduler/ISocketEvent.h"
#include "sockets/JScheduler/JSocket.h"

namespace comm::io::socket {

class ISocketDevice
{
public:
    virtual ~ISocketDevice() = default;
    virtual device::DescriptorPtr descriptor() const = 0;
    virtual std::shared_ptr<sockets::jscheduler::JSocket> socket() const = 0;
    virtual std::shared_ptr<sockets::jscheduler::ISocketEvent> socketListener() const = 0;
};

using SocketDevicePtr = std::shared_ptr<ISocketDevice>;

} // namespace comm::io::socket
