/*
 * Runs one io stack over a device stack and a vector of components, top last. create stores a weak
 * self-reference, and attach, detach, closeWith, _partId and the scheduled tasks all use it. open
 * brings the device up, gives it a derived identity and attaches the whole. addComponent,
 * removeTop and replaceTop link and unlink parts at the top, and getTop routes link and target
 * calls to that top. Shutdown moves _state from kActive through kShuttingDown and
 * kDeviceShuttingDown to kClosed, and each step waits for the parts to drain or settle; closeWith
 * then posts a cleanup task that holds a reference until it runs.
 */
#include "comm/io/stack/IoStack.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/stack/IoPriority.h"
#include "comm/logging/Log.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/stack/StackLinking.h"
#include "comm/thread/service/IoStackAccess.h"
#include "comm/time/PlatformTime.h"
#include "comm/types/WeakFunction.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::stack {

namespace cs = comm::stack;
namespace task = comm::schedule::task;

// Use create rather than the bare constructor: only here is _self set, and every call that locks
// _self or derives part ids from it gets an empty result otherwise.
int32 IoStack::create(std::shared_ptr<DeviceStack> device, std::shared_ptr<IoStack>& out)
{
    out = collect::makeSharedNoThrow<IoStack>(std::move(device));
    // If allocation fails, out is left empty and nothing else is touched.
    if (!out) return QvError::eNoMemory;
    out->_self = out;
    return QvError::eNoError;
}

IoStack::IoStack(std::shared_ptr<DeviceStack> device) : _device(std::move(device)) {}

IoStack::~IoStack()
{
    // Cancels a pending shutdown watchdog, if any, when the stack is destroyed.
    _shutdownTimeout.cancel();
}

bool IoStack::isSettled() const
{
    // Settled only when every component and the device report it; with no device, only the
    // components decide. isDrained below follows the same rule.
    for (const auto& component : _components) {
        if (!component->isSettled()) return false;
    }
    return !_device || _device->isSettled();
}

bool IoStack::isDrained() const
{
    for (const auto& component : _components) {
        if (!component->isDrained()) return false;
    }
    return !_device || _device->isDrained();
}

int32 IoStack::open()
{
    // Open works only in kActive with a device; a device that is already open is not opened again.
    if (_state != kActive || !_device) return QvError::ePreconditionFailed;
    if (!_device->isOpen()) {
        const int32 code = _device->open();
        if (qvFailed(code)) return code;
    }
    // Checked again after a successful open, because the device may report success and still not
    // be open.
    if (!_device->isOpen()) return QvError::ePreconditionFailed;
    // The device gets the derived identity before attach files the stack with the io service.
    _device->copyStackId(_partId());
    return attach();
}

int32 IoStack::timeout()
{
    // A watchdog that fires after the stack has closed does nothing and reports success.
    if (!isOpen()) return QvError::eNoError;
    // This runs inside the timer's task: let it end by itself rather than cancel it.
    _shutdownTimeout.task.reset();
    // armed holds the seconds recorded by _scheduleTimeout, so with the default the log shows 20.
    logging::log(3, _tag, u"timeout: shutdown timed out after %d seconds, terminating io-stack", _shutdownTimeout.armed);
    // eTimeout becomes the status that every part receives in the DetachEvent; only a failure to
    // close is passed back.
    const int32 code = closeWith(QvError::eTimeout);
    return qvFailed(code) ? code : QvError::eNoError;
}

device::DeviceKeys IoStack::getKeys() const
{
    // Without a device the answer is default-constructed keys.
    return _device ? _device->getKeys() : device::DeviceKeys{};
}

void IoStack::copyDescriptor(device::DescriptorPtr& out) const
{
    // Cleared first, so a missing device leaves out empty rather than stale.
    out.reset();
    if (_device) _device->copyDescriptor(out);
}

bool IoStack::isOpen() const
{
    // States are ordered 1 < 2 < 3 < 4, so a stack that is still shutting down counts as open for
    // as long as its device is open.
    return _state < kClosed && _device && _device->isOpen();
}

int32 IoStack::forward(std::shared_ptr<QvMemStore> block)
{
    // Data is accepted only in kActive; once shutdown starts, forward is refused.
    if (_state != kActive || !_device) return QvError::ePreconditionFailed;
    return _device->forward(std::move(block));
}

void IoStack::setPriority(int32 priority)
{
    _priority = IoPriority::clamp(priority);
}

int32 IoStack::registerComponent(const std::shared_ptr<IIoStackComponent>& component, int32 priority)
{
    if (!component) return QvError::eNullPointer;
    // Only one registered component is kept, and only weakly. A new registration replaces the old
    // one, and it is not added to _components.
    _registered = component;
    setPriority(priority);
    return QvError::eNoError;
}

void IoStack::getTop(cs::StackPtr& out) const
{
    // With no components the device is the top, so the first component links directly onto the
    // device.
    if (_components.empty()) {
        out = _device;
    } else {
        out = _components.back();
    }
}

int32 IoStack::addComponent(std::shared_ptr<IIoStackComponent> component)
{
    cs::StackPtr top;
    getTop(top);
    // top is null only when there are no components and no device; with components but no device,
    // only the _device check fails.
    if (!top || !_device) return QvError::ePreconditionFailed;
    if (!component) return QvError::eNullPointer;
    // The link is made before the component is recorded, so a failed link leaves _components
    // unchanged.
    const int32 code = cs::linkStacks(component, top);
    if (qvFailed(code)) return code;
    _components.push_back(component);
    component->copyStackId(_partId());
    const cs::ComponentAddedEvent added(component);
    // Every component, the new one included, is told through a copy of the vector, so a handler
    // that adds or removes parts does not disturb the loop.
    for (const auto& each : Components(_components)) each->handleInbound(added);
    // The device gets a NotifyEvent with the io stack's own id only after all components have seen
    // the addition.
    _device->handleInbound(cs::NotifyEvent(_id));
    return QvError::eNoError;
}

int32 IoStack::replaceTop(std::shared_ptr<IIoStackComponent> component)
{
    if (!component) return QvError::eNullPointer;
    // removeTop does nothing on an empty stack, so replaceTop is then just addComponent. If
    // addComponent fails, the old top is already unlinked.
    removeTop();
    return addComponent(std::move(component));
}

void IoStack::removeTop()
{
    if (_components.empty()) return;
    // The local reference keeps the component alive through unlinking after pop_back drops the
    // vector's copy.
    const std::shared_ptr<IIoStackComponent> removed = _components.back();
    _components.pop_back();
    removed->copyStackId({});
    cs::StackPtr top;
    // The top is read after pop_back, so the removed part is unlinked from the part it sat on,
    // which is the device when it was the only component.
    getTop(top);
    cs::unlinkStacks(removed, top);
}

int32 IoStack::pushDown(cs::PacketList& packets)
{
    if (!_device) return QvError::eNullPointer;
    // eNoError here means only that a device exists; it is returned after any push.
    _device->push(packets);
    return QvError::eNoError;
}

int32 IoStack::pullDown(cs::PacketList& packets)
{
    if (!_device) return QvError::eNullPointer;
    _device->pull(packets);
    return QvError::eNoError;
}

int32 IoStack::closeWith(int32 status)
{
    // A second close returns at once, with no further DetachEvent and no second cleanup task.
    if (_state == kClosed) return QvError::eNoError;
    // Closed first, so that events raised while the parts close are ignored.
    _state = kClosed;
    _shutdownTimeout.cancel();
    // The stack leaves the io service before its parts hear of the close.
    const int32 detached = comm::thread::service::detachIoStack(_self.lock());
    // The status is the caller's: for example eTimeout from timeout, or the error's status from
    // _handleError.
    _broadcast(cs::DetachEvent(status));
    const int32 cleanup = _scheduleCleanup();
    // The detach failure takes precedence: if both steps fail, only the detach code is logged and
    // returned.
    const int32 code = qvFailed(detached) ? detached : cleanup;
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"closeWith: failed to close the stack cleanly");
        return code;
    }
    return QvError::eNoError;
}

int32 IoStack::attach()
{
    // attach is refused only once closed, so it also runs during both shutdown states, for example
    // on a kIoAttachEvent.
    if (_state > kDeviceShuttingDown) return QvError::ePreconditionFailed;
    int32 code = comm::thread::service::attachIoStack(_self.lock());
    // Reset so that only errors raised by this broadcast are seen. A part that sends an ErrorEvent
    // outbound reaches _handleError, which records the error and closes the stack.
    _firstError = QvError::eNoError;
    if (!qvFailed(code)) {
        _broadcast(cs::IoAttachEvent());
        // An attach that the io service accepted still fails if a part reported an error during
        // the attach event.
        if (qvFailed(_firstError)) code = _firstError;
    }
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"attach: failed to attach the io-stack");
        // When a part raised the error, _handleError has already run. Otherwise the io-service
        // failure is turned into an ErrorEvent here, which closes the stack and forwards the error
        // outbound.
        if (!qvFailed(_firstError)) _handleError(cs::ErrorEvent(code));
    }
    return code;
}

int32 IoStack::detach()
{
    // Once closed, detach does nothing, because closeWith already removed the stack from the io
    // service.
    if (_state >= kClosed) return QvError::eNoError;
    const int32 code = comm::thread::service::detachIoStack(_self.lock());
    // The detach event goes to the parts even when the io service fails to detach the stack.
    _broadcast(cs::IoDetachEvent());
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"detach: failed to detach the stack cleanly");
    return code;
}

void IoStack::copyStackId(const cs::StackId& id)
{
    _id = id;
    // The tag is rebuilt from the new session and index, and every part, the device included, gets
    // the id derived from the new identity.
    _tag = cs::StackTag(u"IoStack", id.session, id.index);
    const cs::StackId partId = _partId();
    for (const auto& component : Components(_components)) component->copyStackId(partId);
    if (_device) _device->copyStackId(partId);
}

std::shared_ptr<cs::ILink> IoStack::getLink(int64 id) const
{
    // Links and the target belong to the top part; the source belongs to the bottom part, the
    // device.
    cs::StackPtr top;
    getTop(top);
    return top ? top->getLink(id) : nullptr;
}

std::shared_ptr<cs::ILink> IoStack::getTarget() const
{
    cs::StackPtr top;
    getTop(top);
    return top ? top->getTarget() : nullptr;
}

void IoStack::link(int64 id, std::shared_ptr<cs::ILink> link)
{
    cs::StackPtr top;
    getTop(top);
    if (top) top->link(id, std::move(link));
}

void IoStack::setTarget(std::shared_ptr<cs::ILink> link)
{
    cs::StackPtr top;
    getTop(top);
    if (top) top->setTarget(std::move(link));
}

std::shared_ptr<cs::ILink> IoStack::getSource() const
{
    return _device ? _device->getSource() : nullptr;
}

void IoStack::setSource(std::weak_ptr<cs::ILink> link)
{
    if (_device) _device->setSource(std::move(link));
}

void IoStack::handleInbound(const cs::IStackEvent& event)
{
    // Once the stack is not open, because it is closed or its device is, every event is dropped,
    // including repeated detach and shutdown events.
    if (!isOpen()) return;
    switch (event.type()) {
    // A NotifyEvent from above goes to the device only, not to the components.
    case cs::kNotifyEvent: _device->handleInbound(event); break;
    case cs::kDetachEvent: closeWith(static_cast<const cs::DetachEvent&>(event).status()); break;
    case cs::kIoAttachEvent: attach(); break;
    case cs::kIoDetachEvent: detach(); break;
    case cs::kRebindEvent: _handleRebind(static_cast<const cs::RebindEvent&>(event)); break;
    // A shutdown from above is not forwarded outbound; one raised by a part is, in handleOutbound.
    case cs::kShutdownEvent: _handleShutdown(event, false); break;
    default: logging::log(2, _tag, u"handleInbound: spurious event: %d", event.type()); break;
    }
}

void IoStack::handleOutbound(const cs::IStackEvent& event)
{
    if (!isOpen()) return;
    switch (event.type()) {
    // A NotifyEvent raised by a part is passed down to the device as an inbound event.
    case cs::kNotifyEvent: _device->handleInbound(event); break;
    case cs::kErrorEvent: _handleError(static_cast<const cs::ErrorEvent&>(event)); break;
    case cs::kShutdownEvent: _handleShutdown(event, true); break;
    default: logging::log(2, _tag, u"handleOutbound: spurious event: %d", event.type()); break;
    }
}

void IoStack::_broadcast(const cs::IStackEvent& event)
{
    // A copy: handlers may add or remove components.
    for (const auto& component : Components(_components)) component->handleInbound(event);
    // The device hears every broadcast after the components, except ComponentAddedEvent.
    if (_device && event.type() != cs::kComponentAddedEvent) _device->handleInbound(event);
}

void IoStack::_handleError(const cs::ErrorEvent& event)
{
    // Only the first failing status since the last reset is kept, so attach and _handleRebind can
    // tell whether a part failed during their own steps.
    if (!qvFailed(_firstError) && qvFailed(event.status())) _firstError = event.status();
    // The stack closes before the error goes on above it. closeWith ignores repeated calls, so
    // several errors still close the stack once.
    closeWith(event.status());
    cs::forwardOutbound(_id, event);
}

void IoStack::_handleRebind(const cs::RebindEvent& event)
{
    _firstError = QvError::eNoError;
    // The order is detach, then the device rebinds, then the stack attaches again. A detach
    // failure wins the log; the attach result is used only when detach succeeded.
    int32 code = detach();
    _device->handleInbound(event);
    // An error raised during the rebind has already closed the stack through _handleError, so
    // attaching again is skipped.
    if (!qvFailed(_firstError)) {
        const int32 attached = attach();
        if (!qvFailed(code)) code = attached;
    }
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"_handleRebind: failed to rebind the io-stack");
}

void IoStack::_handleShutdown(const cs::IStackEvent& event, bool outbound)
{
    // Keeps the stack alive should a part close it on the way.
    const std::shared_ptr<IoStack> keep = _self.lock();
    // Every shutdown event first notifies the device, whether or not the state changes.
    _device->handleInbound(cs::NotifyEvent(_id));
    // Only the first shutdown event starts the watchdog and, from below, is forwarded outbound;
    // later events only re-check progress.
    if (_state == kActive) {
        _state = kShuttingDown;
        _scheduleTimeout();
        if (outbound) cs::forwardOutbound(_id, event);
    }
    // Components shut down from the top, one at a time. Settled ones are skipped, and the loop
    // stops at the first one still busy after hearing the event. For example, with A at the bottom
    // and B on top, B is asked first; if B settles at once, A is asked in the same pass.
    if (_state == kShuttingDown && isDrained()) {
        const Components components(_components);
        bool busy = false;
        for (auto each = components.rbegin(); each != components.rend() && !busy; ++each) {
            if ((*each)->isSettled()) continue;
            (*each)->handleInbound(event);
            busy = !(*each)->isSettled();
        }
        // The state is checked again because a handler may have closed the stack in the meantime.
        if (!busy && _state == kShuttingDown) {
            _device->handleInbound(event);
            _state = kDeviceShuttingDown;
        }
    }
    // Whichever call finds everything settled closes the stack, possibly the same call that
    // reached kDeviceShuttingDown.
    if (_state == kDeviceShuttingDown && isSettled()) close();
}

int32 IoStack::_scheduleTimeout()
{
    // Any earlier watchdog is cancelled so that only one is pending.
    _shutdownTimeout.cancel();
    // The callback reaches the stack through _self rather than through this.
    const types::WeakFunction<IoStack> callback(_self, [](IoStack& stack) { stack.timeout(); });
    std::shared_ptr<task::FunctionAction> action;
    int32 code = task::FunctionAction::create(
        [callback] {
            callback();
            return QvError::eNoError;
        },
        action);
    // The due time is absolute: now plus 20 s, that is 20 000 ms later, posted with period 0.
    const int64 dueMs = time::nowMilliseconds() + int64{kShutdownTimeoutSeconds} * 1000;
    std::shared_ptr<task::ITimedTask> timer;
    if (!qvFailed(code)) code = task::makeTimedTask(action, dueMs, 0, timer);
    task::TaskPoster poster;
    if (!qvFailed(code)) code = poster.post(timer);
    // If any step fails, _shutdownTimeout stays cancelled and shutdown goes on without a watchdog.
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_scheduleTimeout: failed to schedule shutdown timeout");
        return code;
    }
    // The seconds and the task are recorded only after posting succeeds.
    _shutdownTimeout.seconds = kShutdownTimeoutSeconds;
    _shutdownTimeout.armed = kShutdownTimeoutSeconds;
    _shutdownTimeout.task = std::move(timer);
    return QvError::eNoError;
}

int32 IoStack::_scheduleCleanup()
{
    // The task holds the stack until it runs, then lets it go.
    std::shared_ptr<IoStack> held = _self.lock();
    const auto action = collect::makeSharedNoThrow<task::FunctionAction>(task::kCleanupAction, [held]() mutable {
        held.reset();
        return QvError::eNoError;
    });
    // The reference leaves with the task. If allocation fails, only the local copy remains and
    // eNoMemory is reported.
    const int32 code = action ? task::scheduleAt(action, 0, 0, 0) : QvError::eNoMemory;
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"_scheduleCleanup: failed to schedule cleanup task");
    return code;
}

} // namespace comm::io::stack
