#pragma once
// What the io tasks drive: the device side (read into and write from the
// device's buffers), the push side (buffered input up the stack) and the pull
// side (stack output into the device's buffer). The can- operations say
// whether there is work for the task; the drive operations do it.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::schedule {

class IDeviceDriver
{
public:
    virtual ~IDeviceDriver() = default;
    virtual bool canRead() const = 0;
    virtual bool canWrite() const = 0;
    virtual int32 read() = 0;
    virtual int32 write() = 0;
};

class IPushDriver
{
public:
    virtual bool canPush() const = 0;
    virtual ~IPushDriver() = default;
    virtual int32 drivePush() = 0;
};

class IPullDriver
{
public:
    virtual int32 getPriority() const = 0;
    virtual int64 getSessionId() const = 0;
    virtual bool canPull() const = 0;
    virtual ~IPullDriver() = default;
    virtual int32 drivePull() = 0;
};

} // namespace comm::io::schedule
