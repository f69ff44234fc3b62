#pragma once
// The descriptor of a connection once its addresses are known (kind 5): local
// endpoint, remote endpoint and transport, named "so(<local>,<remote>)t|u".
// An io stack is re-keyed under it after the rebind.

#include <memory>

#include "comm/io/socket/Endpoint.h"
#include "comm/io/socket/SocketDescriptor.h"

namespace comm::io::socket {

class ConnectionDescriptor : public device::DeviceDescriptor
{
public:
    static constexpr int32 kConnectionKind = 5;

    ConnectionDescriptor(Endpoint local, Endpoint remote, int32 transport);

    int32 kind() const override { return kConnectionKind; }
    const Endpoint& local() const { return _local; }
    const Endpoint& remote() const { return _remote; }
    int32 transport() const { return _transport; }
    QvString text() const override;
    // ((h(local) + 629) x 37 + h(remote)) x 37 + transport, in 32-bit arithmetic.
    uint32 hash() const override;
    bool equals(const device::DeviceDescriptor& other) const override;

    // The shared empty descriptor of a transport (0, 1 or 3); null for any other.
    static std::shared_ptr<const ConnectionDescriptor> emptyFor(int32 transport);

private:
    Endpoint _local;
    Endpoint _remote;
    int32 _transport;
};

using ConnectionDescriptorPtr = std::shared_ptr<const ConnectionDescriptor>;

} // namespace comm::io::socket
