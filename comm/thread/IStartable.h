#pragma once
// A component that is started once and stopped once; both answer a result code.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread {

class IStartable
{
public:
    virtual ~IStartable() = default;
    virtual int32 start() = 0;
    virtual int32 stop() = 0;
};

} // namespace comm::thread
