#pragma once
// A stack with a connection lifecycle inside an io stack: opened on an io stack,
// closed, timed out.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::stack {

class IComponentIoStack;

class IIoComponent
{
public:
    // The component can be closed without losing data.
    virtual bool isSettled() const = 0;
    // No work is pending.
    virtual bool isDrained() const = 0;
    virtual ~IIoComponent() = default;
    virtual int32 open(const std::shared_ptr<IComponentIoStack>& ioStack) = 0;
    virtual int32 close() = 0;
    virtual int32 timeout() = 0;
};

} // namespace comm::io::stack
