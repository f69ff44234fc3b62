#pragma once
// A unit of work that answers a result code.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread {

class IRunnable
{
public:
    virtual ~IRunnable() = default;
    virtual int32 run() = 0;
};

} // namespace comm::thread
