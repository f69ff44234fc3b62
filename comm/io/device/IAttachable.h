#pragma once
// Something the io stack attaches to its thread's services and detaches again:
// the io stack itself, and a device's statistics.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::device {

class IAttachable
{
public:
    virtual ~IAttachable() = default;
    virtual int32 attach() = 0;
    virtual int32 detach() = 0;
};

} // namespace comm::io::device
