#pragma once
// The descriptor of a socket adapter's connect listener (kind 1): the id of the
// device it serves, named "fd(<id>)".

#include "comm/io/device/DeviceDescriptor.h"

namespace comm::io::socket {

class ConnectListenerDescriptor : public device::DeviceDescriptor
{
public:
    static constexpr int32 kConnectListenerKind = 1;

    explicit ConnectListenerDescriptor(int64 deviceId) : DeviceDescriptor(deviceId) {}

    int32 kind() const override { return kConnectListenerKind; }
    QvString text() const override;
};

} // namespace comm::io::socket
