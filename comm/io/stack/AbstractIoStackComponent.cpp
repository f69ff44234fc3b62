/*
 * Wires a component into an io stack. attach records the io stack and registers with it, wireup
 * builds the inner stack and links it and the children, and detach undoes both while sending
 * detach or shutdown events. Stack ids are derived from the component's own id and handed to the
 * io stack, the inner stack and each child. Error and shutdown events that reach the component
 * detach it and post its end-of-connection action, at most once while a posted task is pending.
 */
#include "comm/io/stack/AbstractIoStackComponent.h"

#include <algorithm>

#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/DelegateAction.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/stack/StackLinking.h"

namespace comm::io::stack {

namespace cs = comm::stack;

AbstractIoStackComponent::AbstractIoStackComponent(const QvChar* name, ComponentSettings settings, bool flag)
    : AbstractStack(name), _settings(std::move(settings)), _flag(flag)
{
    // Clamped here too, so the stored priority is in range before any setPriority call.
    _settings.priority = IoPriority::clamp(_settings.priority);
}

int32 AbstractIoStackComponent::push(cs::PacketList&)
{
    // Packets are never pushed into or pulled from a component; it only owns the chain that
    // carries them.
    return QvError::eNullPointer;
}

int32 AbstractIoStackComponent::pull(cs::PacketList&)
{
    return QvError::eNullPointer;
}

void AbstractIoStackComponent::copyStackId(const cs::StackId& id)
{
    AbstractStack::copyStackId(id);
    propagateStackId(id);
}

cs::StackId AbstractIoStackComponent::_childId(int64 id) const
{
    return id == kDefaultChildId ? _id.derived(_self) : _id.derived(_self, id);
}

void AbstractIoStackComponent::propagateStackId(const cs::StackId& id)
{
    // An id with an expired owner, empty path, and zero session and index counts as empty. The
    // inner stack and children are then cleared rather than given ids derived from it.
    const bool clearing = id.owner.expired() && id.path.empty() && id.session == 0 && id.index == 0;
    if (_inner) _inner->copyStackId(clearing ? cs::StackId{} : id.derived(_self));
    for (const auto& [childId, child] : _children) {
        if (clearing) {
            child->copyStackId({});
        } else {
            child->copyStackId(childId == kDefaultChildId ? id.derived(_self) : id.derived(_self, childId));
        }
    }
}

void AbstractIoStackComponent::handleOutbound(const cs::IStackEvent& event)
{
    const int32 type = event.type();
    if (type == cs::kNotifyEvent) {
        // Notify events are turned inbound to both the inner stack and the io stack.
        if (_inner) _inner->handleInbound(event);
        if (_ioStack) _ioStack->handleInbound(event);
        return;
    }
    if (type == cs::kErrorEvent || type == cs::kShutdownEvent) {
        // The action is read before detach, because detach clears the inner stack and would make
        // isWired false. An end task that is still pending suppresses a second post.
        const auto action = isWired() ? _settings.endOfConnection : nullptr;
        detach(type == cs::kShutdownEvent);
        if (action && !_hasPendingEnd()) _postEndOfConnection(action);
        return;
    }
    AbstractStack::handleOutbound(event);
}

void AbstractIoStackComponent::_postEndOfConnection(const std::shared_ptr<comm::schedule::task::ITaskAction>& action)
{
    // The task's cancel must not cancel the settings' action: it serves every wiring.
    std::shared_ptr<comm::schedule::task::ITaskAction> once;
    std::shared_ptr<comm::schedule::task::ITimedTask> task;
    int32 code = QvError::eNoError;
    try {
        // make_shared can throw on allocation; that becomes eNoMemory and is logged like a
        // scheduling failure.
        once = std::make_shared<comm::schedule::task::UncancellableAction>(action);
    } catch (...) {
        code = QvError::eNoMemory;
    }
    if (!qvFailed(code)) code = comm::schedule::task::makeTimedTask(once, 0, 0, task);
    comm::schedule::task::TaskPoster poster;
    if (!qvFailed(code)) code = poster.post(task);
    if (qvFailed(code)) {
        comm::logging::logResult(code, 3, _tag, u"handleOutbound: failed to schedule error task");
        return;
    }
    // Kept so that wireup and close can cancel it. On failure, any previous task is left in place.
    _pendingEnd = std::move(task);
}

void AbstractIoStackComponent::_cancelPendingEnd()
{
    if (_pendingEnd) _pendingEnd->cancel();
    _pendingEnd.reset();
}

int32 AbstractIoStackComponent::open(const std::shared_ptr<IComponentIoStack>& ioStack)
{
    return attachAndWireup(ioStack);
}

int32 AbstractIoStackComponent::close()
{
    // Ids are cleared before detach, because detach drops the inner stack and resets only the
    // inner and io stack ids, not the children's.
    clearStackIds();
    detach(false);
    _cancelPendingEnd();
    return QvError::eNoError;
}

int32 AbstractIoStackComponent::getPriority() const
{
    // The attached io stack's priority wins, so this can differ from the stored value.
    return _ioStack ? _ioStack->getPriority() : _settings.priority;
}

void AbstractIoStackComponent::setPriority(int32 priority)
{
    _settings.priority = IoPriority::clamp(priority);
    if (_ioStack) _ioStack->setPriority(_settings.priority);
}

int32 AbstractIoStackComponent::findChild(int64 key, cs::StackPtr& out) const
{
    // Looks up the inner stack's links, not the recorded children, so an unwired component finds
    // nothing.
    const std::shared_ptr<cs::ILink> link = _inner ? _inner->getLink(key) : nullptr;
    out = link ? link->getStack() : nullptr;
    return out ? QvError::eNoError : QvError::eNotFound;
}

std::shared_ptr<cs::ILink> AbstractIoStackComponent::getIoTarget() const
{
    return _ioStack ? _ioStack->getTarget() : nullptr;
}

void AbstractIoStackComponent::shutdownIfWired()
{
    if (isWired()) detach(true);
}

int32 AbstractIoStackComponent::attach(const std::shared_ptr<IComponentIoStack>& ioStack)
{
    // Any previous io stack is detached first, so a null io stack leaves the component detached
    // and returns eNullPointer.
    detach(false);
    if (!ioStack) return QvError::eNullPointer;
    _ioStack = ioStack;
    _ioStack->copyStackId(_id.derived(_self));
    const auto component = std::static_pointer_cast<IIoStackComponent>(self());
    return _ioStack->registerComponent(component, _settings.priority);
}

int32 AbstractIoStackComponent::wireup()
{
    if (!_ioStack) return QvError::eNotFound;
    if (_inner) return QvError::eExists;
    // A leftover end-of-connection task from the previous wiring is cancelled so it cannot end
    // this one.
    _cancelPendingEnd();
    cs::StackPtr created;
    int32 code = createInner(created);
    if (!qvFailed(code)) code = setInner(std::move(created));
    if (qvFailed(code)) {
        comm::logging::logResult(code, 3, _tag, u"wireup: failed to wire-in the io-stack");
        // The failure also drops the io stack, so a retry needs attach again, not only wireup.
        detach(false);
    }
    return code;
}

int32 AbstractIoStackComponent::attachAndWireup(const std::shared_ptr<IComponentIoStack>& ioStack)
{
    const int32 attached = attach(ioStack);
    return qvFailed(attached) ? attached : wireup();
}

int32 AbstractIoStackComponent::addChannel(int32, int32, const cs::StackPtr&)
{
    return QvError::eNotImplemented;
}

bool AbstractIoStackComponent::hasChild(int64 id) const
{
    return std::any_of(_children.begin(), _children.end(), [id](const auto& entry) { return entry.first == id; });
}

int32 AbstractIoStackComponent::_linkChild(int64 id, const cs::StackPtr& child) const
{
    return id == kDefaultChildId ? cs::linkStacks(child, _inner) : cs::linkStacks(child, _inner, id);
}

void AbstractIoStackComponent::_unlinkChild(int64 id, const cs::StackPtr& child, const cs::StackPtr& inner)
{
    if (id == kDefaultChildId) {
        cs::unlinkStacks(child, inner);
    } else {
        cs::unlinkStacks(child, inner, id);
    }
}

int32 AbstractIoStackComponent::addChild(int64 id, cs::StackPtr stack)
{
    if (!stack) return QvError::eNullPointer;
    // Duplicate ids are refused. A child added while unwired is only recorded and is linked later
    // by setInner.
    if (hasChild(id)) return QvError::eExists;
    if (_inner) {
        const int32 linked = _linkChild(id, stack);
        if (qvFailed(linked)) return linked;
    }
    // A failed link returns before the child is recorded or given an id.
    stack->copyStackId(_childId(id));
    _children.emplace_back(id, std::move(stack));
    return QvError::eNoError;
}

int32 AbstractIoStackComponent::setDefaultChild(cs::StackPtr stack)
{
    return addChild(kDefaultChildId, std::move(stack));
}

int32 AbstractIoStackComponent::setInner(cs::StackPtr stack)
{
    if (!stack) return QvError::eNullPointer;
    _inner = std::move(stack);
    _inner->copyStackId(_id.derived(_self));
    if (_ioStack) {
        const int32 linked = cs::linkStacks(_inner, _ioStack);
        if (qvFailed(linked)) return linked;
    }
    // The inner stack gets its WiredEvent before any child is linked above it. A child link
    // failure returns its code at once.
    _inner->handleInbound(cs::WiredEvent());
    for (const auto& [id, child] : _children) {
        const int32 linked = _linkChild(id, child);
        if (qvFailed(linked)) return linked;
        child->handleInbound(cs::WiredEvent());
    }
    return QvError::eNoError;
}

int32 AbstractIoStackComponent::detach(bool shutdown)
{
    // Both members are emptied before any event is sent, so a handler that calls back into the
    // component finds it unwired.
    const cs::StackPtr inner = std::move(_inner);
    const std::shared_ptr<IComponentIoStack> ioStack = std::move(_ioStack);
    _inner.reset();
    _ioStack.reset();
    if (inner) {
        if (ioStack) cs::unlinkStacks(inner, ioStack);
        // Children are unlinked from the old inner stack but stay recorded, so the next setInner
        // links them again.
        for (const auto& [id, child] : _children) _unlinkChild(id, child, inner);
        inner->copyStackId({});
        inner->handleInbound(cs::DetachEvent(QvError::eNoError));
    }
    if (ioStack) {
        ioStack->copyStackId({});
        if (shutdown) {
            ioStack->handleInbound(cs::ShutdownEvent());
        } else {
            ioStack->handleInbound(cs::DetachEvent(QvError::eNoError));
        }
    }
    return QvError::eNoError;
}

} // namespace comm::io::stack
