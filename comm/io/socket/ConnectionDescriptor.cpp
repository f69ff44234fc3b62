/*
 * Names, hashes and compares connection descriptors by their two endpoints and transport, and
 * hands out one shared empty descriptor per transport.
 */
#include "comm/io/socket/ConnectionDescriptor.h"

namespace comm::io::socket {

// The device id is 0 for every connection: hash and equals go by the endpoints and transport
// alone.
ConnectionDescriptor::ConnectionDescriptor(Endpoint local, Endpoint remote, int32 transport)
    : DeviceDescriptor(0), _local(std::move(local)), _remote(std::move(remote)), _transport(transport)
{
}

QvString ConnectionDescriptor::text() const
{
    QvString out;
    out.formatLimited(kTextLimit * 2, u"so(%s:%d,%s:%d)%c", _local.host.getText(), static_cast<int32>(_local.port),
                      _remote.host.getText(), static_cast<int32>(_remote.port), transportLetter(_transport));
    return out;
}

uint32 ConnectionDescriptor::hash() const
{
    // With local hash 1, remote hash 2 and transport 0: (1 + 629) x 37 = 23310, plus 2 is 23312,
    // times 37 is 862544; larger values wrap modulo 2^32.
    return ((_local.hash() + 629u) * 37u + _remote.hash()) * 37u + static_cast<uint32>(_transport);
}

bool ConnectionDescriptor::equals(const device::DeviceDescriptor& other) const
{
    // The kind is checked first because the cast below is unchecked.
    if (other.kind() != kConnectionKind)
        return false;
    const auto& connection = static_cast<const ConnectionDescriptor&>(other);
    return connection._transport == _transport && connection._local == _local && connection._remote == _remote;
}

ConnectionDescriptorPtr ConnectionDescriptor::emptyFor(int32 transport)
{
    static const ConnectionDescriptorPtr tcp = std::make_shared<const ConnectionDescriptor>(Endpoint{}, Endpoint{}, 0);
    static const ConnectionDescriptorPtr udp = std::make_shared<const ConnectionDescriptor>(Endpoint{}, Endpoint{}, 1);
    static const ConnectionDescriptorPtr other = std::make_shared<const ConnectionDescriptor>(Endpoint{}, Endpoint{}, 3);
    switch (transport)
    {
    case 0: return tcp;
    case 1: return udp;
    case 3: return other;
    default: return nullptr;
    }
}

} // namespace comm::io::socket
