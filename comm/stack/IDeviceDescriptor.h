#pragma once
// A device an io schedule watches for readiness (a socket, a pipe...). The io
// layer supplies the concrete descriptors; schedules only compare them.

namespace comm::io::device {

class IDeviceDescriptor
{
public:
    virtual ~IDeviceDescriptor() = default;
};

} // namespace comm::io::device
