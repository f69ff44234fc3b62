#pragma once
// A link over a stack, which it holds weakly: push and pull take a strong
// reference for the call only, so a link never keeps the stack above alive.

#include "comm/stack/ILink.h"
#include "comm/stack/IStack.h"

namespace comm::stack {

class DynamicLink final : public ILink
{
public:
    explicit DynamicLink(const std::shared_ptr<IStack>& stack) : _stack(stack) {}

    std::shared_ptr<IStack> getStack() const override { return _stack.lock(); }
    void reset() override { _stack.reset(); }
    int32 push(PacketList& packets) override;
    int32 pull(PacketList& packets) override;

private:
    std::weak_ptr<IStack> _stack;
};

} // namespace comm::stack
