#pragma once
// A lock that can be shared between the objects that take it.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread {

class ILockable
{
public:
    virtual ~ILockable() = default;
    virtual int32 lock() = 0;
    virtual int32 unlock() = 0;
};

} // namespace comm::thread
