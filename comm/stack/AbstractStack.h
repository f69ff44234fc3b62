#pragma once
// The base of every stack: a weak reference to itself (so that it can hand out
// shared pointers to itself, for links and timers), its name and log tag, and
// its identity. Stacks are created shared by createStack, which binds the self
// reference and runs the stack's init.
//
// Default event handling: inbound WiredEvent, NotifyEvent and ErrorEvent are
// accepted silently and any other type is logged at level 2 as
// "handleInbound: spurious event: %d"; outbound NotifyEvent and ErrorEvent go to
// the owner and any other type is logged as "handleOutbound: spurious event: %d".

#include <memory>
#include <new>
#include <utility>

#include "comm/logging/Log.h"
#include "comm/stack/IStack.h"
#include "comm/stack/StackLinking.h"
#include "comm/stack/StackTag.h"

namespace comm::stack {

template <class Interface = IStack>
class AbstractStack : public Interface
{
public:
    explicit AbstractStack(const QvChar* name) : _name(name), _tag(name, 0, 0) {}
    AbstractStack(const AbstractStack&) = delete;
    AbstractStack& operator=(const AbstractStack&) = delete;

    const StackId& getStackId() const override { return _id; }
    void copyStackId(const StackId& id) override
    {
        _id = id;
        _tag = StackTag(_name.getText(), id.session, id.index);
    }
    const logging::ILogPrefix& getLogTag() const override { return _tag; }

    void handleInbound(const IStackEvent& event) override
    {
        const int32 type = event.type();
        if (type == kWiredEvent || type == kNotifyEvent || type == kErrorEvent) return;
        _logSpurious(u"handleInbound: spurious event: %d", type);
    }
    void handleOutbound(const IStackEvent& event) override
    {
        const int32 type = event.type();
        if (type == kNotifyEvent || type == kErrorEvent) {
            forwardOutbound(_id, event);
            return;
        }
        _logSpurious(u"handleOutbound: spurious event: %d", type);
    }

    // Called once by createStack.
    void bindSelf(std::weak_ptr<IStack> self) { _self = std::move(self); }
    std::shared_ptr<IStack> self() const { return _self.lock(); }
    const QvString& name() const { return _name; }

protected:
    void _logSpurious(const QvChar* format, int32 type) const { logging::log(2, _tag, format, type); }
    // Sends an ErrorEvent with the status to the owner.
    void _raiseError(int32 status) const { forwardOutbound(_id, ErrorEvent(status)); }

    std::weak_ptr<IStack> _self;
    QvString _name;
    StackTag _tag;
    StackId _id;
};

// Makes a stack, binds its self reference and runs its init when it has one:
// 2004 when it cannot be made, else 2000 or the init's answer (the stack is
// handed out either way).
template <class Stack, class... Args>
int32 createStack(std::shared_ptr<Stack>& out, Args&&... args)
{
    try {
        out = std::make_shared<Stack>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
    out->bindSelf(out);
    if constexpr (requires { out->init(); }) {
        return out->init();
    } else {
        return QvError::eNoError;
    }
}

} // namespace comm::stack
