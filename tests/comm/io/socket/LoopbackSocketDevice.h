/*
 * Wraps a raw handle in a scheduler socket and pairs it with a TCP socket descriptor, so tests can
 * push readiness events into the scheduler adapter. Construct through make: it stores a weak
 * reference to the device itself, and socketListener hands that back as the event listener. A
 * device built with the constructor directly keeps an empty weak reference, so its socketListener
 * returns null.
 */
#pragma once
// A socket device over one end of a loopback pair whose listener marks the
// socket's readiness in the scheduler adapter, as the socket adapter does.

#include <memory>

#include "comm/io/socket/JSchedulerAdapter.h"
#include "comm/io/socket/SocketDescriptor.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace comm::io::socket {

class LoopbackSocketDevice final : public ISocketDevice, public sockets::jscheduler::ISocketEvent
{
public:
    LoopbackSocketDevice(JSchedulerAdapter& adapter, int64 id, platform::net::Socket handle)
        : _adapter(adapter),
          _descriptor(std::make_shared<SocketDescriptor>(id, kTransportTcp)),
          _socket(std::make_shared<sockets::jscheduler::test::HandleSocket>(handle))
    {
    }

    device::DescriptorPtr descriptor() const override { return _descriptor; }
    std::shared_ptr<sockets::jscheduler::JSocket> socket() const override { return _socket; }
    std::shared_ptr<sockets::jscheduler::ISocketEvent> socketListener() const override { return _self.lock(); }

    void onSocketEvent(const std::shared_ptr<sockets::jscheduler::JSocket>&, uint32 readiness) override
    {
        // An error bit falls into both tests, so the descriptor is marked readable and writable
        // and waiters on either direction are reached.
        if (readiness & (kReadable | kError))
            _adapter.markReadable(_descriptor);
        if (readiness & (kWritable | kError))
            _adapter.markWritable(_descriptor);
    }

    static std::shared_ptr<LoopbackSocketDevice> make(JSchedulerAdapter& adapter, int64 id, platform::net::Socket handle)
    {
        auto device = std::make_shared<LoopbackSocketDevice>(adapter, id, handle);
        // The weak reference can only be set once a shared owner exists, which is why this step
        // follows make_shared.
        device->_self = device;
        return device;
    }

private:
    // Held by reference, so the adapter must outlive the device.
    JSchedulerAdapter& _adapter;
    device::DescriptorPtr _descriptor;
    std::shared_ptr<sockets::jscheduler::JSocket> _socket;
    // Weak, so the device does not keep itself alive through its own listener.
    std::weak_ptr<LoopbackSocketDevice> _self;
};

} // namespace comm::io::socket
