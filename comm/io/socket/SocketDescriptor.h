#pragma once
// The descriptor of a socket device (kind 3): the device id and its transport,
// named "so(<id>)t" for TCP and "so(<id>)u" otherwise.

#include "comm/io/device/DeviceDescriptor.h"

namespace comm::io::socket {

// Transport values of the socket descriptors; 0 is TCP, anything else datagrams.
constexpr int32 kTransportTcp = 0;
constexpr int32 kTransportUdp = 1;

// 't' for TCP, 'u' otherwise.
inline char16_t transportLetter(int32 transport) { return transport == kTransportTcp ? u't' : u'u'; }

class SocketDescriptor : public device::DeviceDescriptor
{
public:
    static constexpr int32 kSocketKind = 3;

    SocketDescriptor(int64 id, int32 transport) : DeviceDescriptor(id), _transport(transport) {}

    int32 kind() const override { return kSocketKind; }
    int32 transport() const { return _transport; }
    QvString text() const override;
    bool equals(const device::DeviceDescriptor& other) const override;

private:
    int32 _transport;
};

} // namespace comm::io::socket
