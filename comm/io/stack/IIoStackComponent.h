#pragma once
// An io component that is also a stack of the chain (its second interface).

#include "comm/io/stack/IIoComponent.h"
#include "comm/stack/IStack.h"

namespace comm::io::stack {

class IIoStackComponent : public IIoComponent, public comm::stack::IStack
{
};

} // namespace comm::io::stack
