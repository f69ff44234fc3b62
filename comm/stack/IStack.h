#pragma once
// A stack of the communication platform: inbound data moves up by push, outbound
// data moves down by pull, which the stack below calls to obtain packets. A
// stack's target is the stack directly above it; its source is the link through
// which the stack below reaches it. All calls on one chain are made on the
// thread that drives its io stack.

#include <memory>

#include "comm/logging/ILogPrefix.h"
#include "comm/stack/ILink.h"
#include "comm/stack/ILinkTarget.h"
#include "comm/stack/StackEvents.h"
#include "comm/stack/StackId.h"

namespace comm::stack {

class IStack : public ILinkTarget
{
public:
    virtual const StackId& getStackId() const = 0;
    // Copies the identity in; containers then pass derived identities inwards.
    virtual void copyStackId(const StackId& id) = 0;
    // The stack's log tag, built from its name and identity.
    virtual const logging::ILogPrefix& getLogTag() const = 0;
    virtual std::shared_ptr<ILink> getLink(int64 id) const = 0;
    virtual std::shared_ptr<ILink> getTarget() const = 0;
    virtual void link(int64 id, std::shared_ptr<ILink> link) = 0;
    virtual void setTarget(std::shared_ptr<ILink> link) = 0;
    virtual std::shared_ptr<ILink> getSource() const = 0;
    virtual void setSource(std::weak_ptr<ILink> link) = 0;
    // An event arriving from outside the stack.
    virtual void handleInbound(const IStackEvent& event) = 0;
    // An event raised inside the stack, travelling towards the root.
    virtual void handleOutbound(const IStackEvent& event) = 0;
};

using StackPtr = std::shared_ptr<IStack>;

} // namespace comm::stack
