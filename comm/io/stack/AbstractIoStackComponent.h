#pragma once
// The base of a component that holds an inner chain of stacks and children under
// link ids, wires itself into an io stack and ends the connection cleanly on
// errors. The inner stack (made by createInner) is linked above the io stack;
// children are linked above the inner stack under their ids, and a default child
// (id -1) as its target. An ErrorEvent or ShutdownEvent raised in the chain
// detaches the component; when it was wired, the end-of-connection action of the
// settings is posted once as a timed task on the calling thread's scheduling
// service. Everything runs on the io stack's thread.

#include <memory>
#include <utility>
#include <vector>

#include "comm/io/stack/IComponentIoStack.h"
#include "comm/io/stack/IIoStackComponent.h"
#include "comm/io/stack/IoPriority.h"
#include "comm/schedule/task/ITaskAction.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/stack/AbstractStack.h"

namespace comm::io::stack {

struct ComponentSettings
{
    uint64 componentId = 0;
    uint32 value = 0;
    uint16 protocolVersion = 0;
    int32 priority = IoPriority::kLowest;
    std::shared_ptr<comm::schedule::task::ITaskAction> endOfConnection;
};

class AbstractIoStackComponent : public comm::stack::AbstractStack<IIoStackComponent>
{
public:
    static constexpr int64 kDefaultChildId = -1;

    AbstractIoStackComponent(const QvChar* name, ComponentSettings settings, bool flag = false);

    // A component is not a link target itself: 2002.
    int32 push(comm::stack::PacketList& packets) override;
    int32 pull(comm::stack::PacketList& packets) override;
    // Stores the identity and gives the inner stack and the children derived ones.
    void copyStackId(const comm::stack::StackId& id) override;
    // Links are not used on a component.
    std::shared_ptr<comm::stack::ILink> getLink(int64) const override { return nullptr; }
    std::shared_ptr<comm::stack::ILink> getTarget() const override { return nullptr; }
    void link(int64, std::shared_ptr<comm::stack::ILink>) override {}
    void setTarget(std::shared_ptr<comm::stack::ILink>) override {}
    std::shared_ptr<comm::stack::ILink> getSource() const override { return nullptr; }
    void setSource(std::weak_ptr<comm::stack::ILink>) override {}
    void handleOutbound(const comm::stack::IStackEvent& event) override;

    bool isSettled() const override { return true; }
    bool isDrained() const override { return true; }
    // attach, then wireup.
    int32 open(const std::shared_ptr<IComponentIoStack>& ioStack) override;
    // Clears the inner identities, detaches, cancels a pending end-of-connection task.
    int32 close() override;
    int32 timeout() override { return QvError::eNoError; }

    uint64 getComponentId() const { return _settings.componentId; }
    uint32 getValue() const { return _settings.value; }
    // The io stack's priority when attached, else the stored one.
    int32 getPriority() const;
    // Clamped to 1..10, stored and passed to the attached io stack.
    void setPriority(int32 priority);
    bool isWired() const { return _inner != nullptr; }
    const std::shared_ptr<IComponentIoStack>& getIoStack() const { return _ioStack; }
    // The child linked under the key in the inner chain: 2000, or 2008.
    int32 findChild(int64 key, comm::stack::StackPtr& out) const;
    // The io stack's current target.
    std::shared_ptr<comm::stack::ILink> getIoTarget() const;
    virtual bool hasChannel(int64) const { return false; }
    void shutdownIfWired();
    // Detaches, keeps the io stack, gives it an identity owned by this component
    // and registers with it: 2000, or 2002 without an io stack, or its refusal.
    int32 attach(const std::shared_ptr<IComponentIoStack>& ioStack);
    // 2008 without an io stack, 2009 when wired; else createInner and setInner
    // (a failure is logged and detaches).
    int32 wireup();
    int32 attachAndWireup(const std::shared_ptr<IComponentIoStack>& ioStack);
    // Without shutdown.
    int32 detach() { return detach(false); }
    virtual int32 addChannel(int32 first, int32 second, const comm::stack::StackPtr& channel);

protected:
    void propagateStackId(const comm::stack::StackId& id);
    void clearStackIds() { propagateStackId({}); }
    bool hasChild(int64 id) const;
    // 2002 without a stack, 2009 for a known id; linked at once when wired.
    int32 addChild(int64 id, comm::stack::StackPtr stack);
    int32 setDefaultChild(comm::stack::StackPtr stack);
    // Links the stack above the io stack, sends it a WiredEvent, then links every
    // recorded child above it in order and sends each a WiredEvent.
    int32 setInner(comm::stack::StackPtr stack);
    virtual int32 createInner(comm::stack::StackPtr& out) = 0;
    // Unlinks and detaches the inner chain (DetachEvent 2000) and the io stack
    // (ShutdownEvent with the flag, else DetachEvent 2000): 2000.
    int32 detach(bool shutdown);
    virtual int32 createProtocolBlock(int32) { return QvError::eNotImplemented; }

    const ComponentSettings& settings() const { return _settings; }
    const comm::stack::StackPtr& inner() const { return _inner; }
    bool flag() const { return _flag; }

private:
    int32 _linkChild(int64 id, const comm::stack::StackPtr& child) const;
    static void _unlinkChild(int64 id, const comm::stack::StackPtr& child, const comm::stack::StackPtr& inner);
    comm::stack::StackId _childId(int64 id) const;
    bool _hasPendingEnd() const { return _pendingEnd && _pendingEnd->isPending(); }
    void _cancelPendingEnd();
    void _postEndOfConnection(const std::shared_ptr<comm::schedule::task::ITaskAction>& action);

    ComponentSettings _settings;
    std::vector<std::pair<int64, comm::stack::StackPtr>> _children;
    bool _flag;
    comm::stack::StackPtr _inner;
    std::shared_ptr<IComponentIoStack> _ioStack;
    std::shared_ptr<comm::schedule::task::ITimedTask> _pendingEnd;
};

} // namespace comm::io::stack
