#pragma once
// The io stack as components see it, for tests: the bottom of a chain whose
// target is the component's inner stack; it records its identity, the events
// it receives, the registered component and its priority.

#include <memory>
#include <vector>

#include "comm/io/stack/IComponentIoStack.h"
#include "comm/io/stack/IIoStackComponent.h"
#include "comm/stack/AbstractAtomicStack.h"
#include "tests/support/comm/RecordingStack.h"

namespace qvtest {

class IoStackDouble final : public comm::stack::AbstractAtomicStack<comm::io::stack::IComponentIoStack>
{
public:
    IoStackDouble() : AbstractAtomicStack(u"IoStackDouble") {}

    // Sends the packets up to the inner stack.
    int32 push(comm::stack::PacketList& packets) override { return _links.pushTarget(packets); }
    // Pulls the inner stack.
    int32 pull(comm::stack::PacketList& packets) override { return _links.pullTarget(packets); }
    void handleInbound(const comm::stack::IStackEvent& event) override;

    int32 getPriority() const override { return priority; }
    void setPriority(int32 value) override { priority = value; }
    int32 registerComponent(const std::shared_ptr<comm::io::stack::IIoStackComponent>& component,
                            int32 value) override;

    int32 priority = 5;
    int32 registrations = 0;
    std::weak_ptr<comm::io::stack::IIoStackComponent> component;
    std::vector<RecordedEvent> inbound;
};

} // namespace qvtest
