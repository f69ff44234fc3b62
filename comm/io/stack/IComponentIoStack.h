#pragma once
// The io stack as its components see it: the bottom of their chain (its target
// is the component's inner stack), with a priority and the components it drives.

#include <memory>

#include "comm/stack/IStack.h"

namespace comm::io::stack {

class IIoStackComponent;

class IComponentIoStack : public comm::stack::IStack
{
public:
    virtual int32 getPriority() const = 0;
    virtual void setPriority(int32 priority) = 0;
    // Takes the component (held weakly by the io stack) with its priority: 2000,
    // or the io stack's refusal.
    virtual int32 registerComponent(const std::shared_ptr<IIoStackComponent>& component, int32 priority) = 0;
};

} // namespace comm::io::stack
