#pragma once
// Makes one protocol handler for each new io stack of an assembler (the join
// handler, the transport stack); the assembler puts it on top in the order the
// factories were registered.

#include <memory>

#include "comm/io/stack/IIoStackComponent.h"

namespace comm::io::handler {

class IHandlerFactory
{
public:
    virtual ~IHandlerFactory() = default;
    // 2000 with a new handler in out, or with out empty when this factory adds
    // nothing to the stack; else the failure.
    virtual int32 create(std::shared_ptr<stack::IIoStackComponent>& out) = 0;
};

} // namespace comm::io::handler
