#pragma once
// The events that travel between stacks: inbound (handleInbound, from the owner,
// the io stack or a neighbour) and outbound (handleOutbound, towards the root).
// They are passed by reference for the call and cloned when they must outlive it.

#include <memory>

#include "comm/stack/IDeviceDescriptor.h"
#include "comm/stack/StackId.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::stack {

class IStack;

enum StackEventType : int32
{
    kWiredEvent = 0,          // the receiver was just wired into an io stack
    kNotifyEvent = 1,         // a stack (the payload) has outbound data
    kDetachEvent = 2,         // the receiver was unwired, with a status
    kErrorEvent = 3,          // a layer failed; the connection ends with the status
    kIoAttachEvent = 4,       // sent by the io stack to its components
    kIoDetachEvent = 5,
    kComponentAddedEvent = 6, // broadcast by the io stack with the added component
    kCryptoInfoEvent = 7,     // crypto session information of a crypto handler
    kRebindEvent = 8,         // the io stack moves to a new connection descriptor
    kShutdownEvent = 9,       // orderly end of the connection
};

class IStackEvent
{
public:
    virtual int32 type() const = 0;
    virtual ~IStackEvent() = default;
    // A heap copy: 2000, or 2004.
    virtual int32 clone(std::unique_ptr<IStackEvent>& out) const = 0;
};

template <int32 Type, class Self>
class StackEvent : public IStackEvent
{
public:
    int32 type() const override { return Type; }
    int32 clone(std::unique_ptr<IStackEvent>& out) const override
    {
        try {
            out = std::make_unique<Self>(static_cast<const Self&>(*this));
        } catch (...) {
            out.reset();
        }
        return out ? QvError::eNoError : QvError::eNoMemory;
    }
};

class WiredEvent final : public StackEvent<kWiredEvent, WiredEvent>
{
};

class NotifyEvent final : public StackEvent<kNotifyEvent, NotifyEvent>
{
public:
    explicit NotifyEvent(StackId notifier) : _notifier(std::move(notifier)) {}
    // The identity of the stack that has data to send.
    const StackId& notifier() const { return _notifier; }

private:
    StackId _notifier;
};

// Carries a status: DetachEvent (2000 on an orderly detach) and ErrorEvent.
template <int32 Type, class Self>
class StatusEvent : public StackEvent<Type, Self>
{
public:
    explicit StatusEvent(int32 status) : _status(status) {}
    int32 status() const { return _status; }

private:
    int32 _status;
};

class DetachEvent final : public StatusEvent<kDetachEvent, DetachEvent>
{
public:
    using StatusEvent::StatusEvent;
};

class ErrorEvent final : public StatusEvent<kErrorEvent, ErrorEvent>
{
public:
    using StatusEvent::StatusEvent;
};

class IoAttachEvent final : public StackEvent<kIoAttachEvent, IoAttachEvent>
{
};

class IoDetachEvent final : public StackEvent<kIoDetachEvent, IoDetachEvent>
{
};

class ComponentAddedEvent final : public StackEvent<kComponentAddedEvent, ComponentAddedEvent>
{
public:
    explicit ComponentAddedEvent(std::shared_ptr<IStack> component) : _component(std::move(component)) {}
    const std::shared_ptr<IStack>& component() const { return _component; }

private:
    std::shared_ptr<IStack> _component;
};

class RebindEvent final : public StackEvent<kRebindEvent, RebindEvent>
{
public:
    explicit RebindEvent(std::shared_ptr<io::device::IDeviceDescriptor> descriptor)
        : _descriptor(std::move(descriptor))
    {
    }
    const std::shared_ptr<io::device::IDeviceDescriptor>& descriptor() const { return _descriptor; }

private:
    std::shared_ptr<io::device::IDeviceDescriptor> _descriptor;
};

class ShutdownEvent final : public StackEvent<kShutdownEvent, ShutdownEvent>
{
};

} // namespace comm::stack
