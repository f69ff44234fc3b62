#pragma once
// The base of the protocol handlers: a stack with one link manager, an optional
// handler timeout and default event handling. With a timeout configured, open
// schedules a timed task (on the calling thread's scheduling service, reaching
// the handler only weakly) that calls timeout once: it logs "timeout: handler
// timed out after %d seconds" at level 3 and sends the owner an ErrorEvent with
// 2024. close cancels it.

#include <memory>

#include "comm/io/handler/IProtocolHandler.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/stack/AbstractAtomicStack.h"
#include "comm/time/PlatformTime.h"
#include "comm/types/ResultFunction.h"
#include "comm/types/WeakFunction.h"

namespace comm::io::handler {

struct HandlerTimeout
{
    int32 seconds = 0;  // configured; 0 = none
    int32 armed = 0;    // the seconds of the scheduled task
    std::shared_ptr<comm::schedule::task::ITimedTask> task;

    void cancel()
    {
        if (task) task->cancel();
        task.reset();
    }
};

template <class Interface = IProtocolHandler>
class AbstractProtocolHandler : public comm::stack::AbstractAtomicStack<Interface>
{
public:
    AbstractProtocolHandler(const QvChar* name, int32 timeoutSeconds)
        : comm::stack::AbstractAtomicStack<Interface>(name)
    {
        _timeout.seconds = timeoutSeconds;
    }
    ~AbstractProtocolHandler() override { _timeout.cancel(); }

    bool isSettled() const override { return this->isDrained(); }
    bool isDrained() const override { return true; }

    // Schedules the timeout when configured: 2000, or the scheduling failure
    // (logged "open: failed to schedule timeout for %d seconds" at level 3).
    int32 open(const std::shared_ptr<stack::IComponentIoStack>&) override
    {
        if (_timeout.seconds <= 0) return QvError::eNoError;
        const int32 code = _scheduleTimeout();
        if (qvFailed(code)) {
            comm::logging::logResult(code, 3, this->_tag, u"open: failed to schedule timeout for %d seconds",
                               _timeout.seconds);
        }
        return code;
    }
    int32 close() override
    {
        _timeout.cancel();
        return QvError::eNoError;
    }
    int32 timeout() override
    {
        comm::logging::log(3, this->_tag, u"timeout: handler timed out after %d seconds", _timeout.armed);
        _timeout.cancel();
        _forwardError(QvError::eTimeout);
        return QvError::eNoError;
    }

    std::shared_ptr<comm::stack::ILink> getIoTarget() const override
    {
        const comm::stack::StackPtr owner = this->_id.owner.lock();
        return owner ? owner->getSource() : nullptr;
    }
    int32 pushInbound(comm::stack::PacketList& packets) override
    {
        this->push(packets);
        return QvError::eNoError;
    }
    // Types 0, 2, 4, 5, 6, 7 and 9 are accepted silently; others logged at level 2.
    void handleInbound(const comm::stack::IStackEvent& event) override
    {
        switch (event.type()) {
        case comm::stack::kWiredEvent:
        case comm::stack::kDetachEvent:
        case comm::stack::kIoAttachEvent:
        case comm::stack::kIoDetachEvent:
        case comm::stack::kComponentAddedEvent:
        case comm::stack::kCryptoInfoEvent:
        case comm::stack::kShutdownEvent:
            return;
        default:
            this->_logSpurious(u"handleInbound: spurious event: %d", event.type());
        }
    }

protected:
    void _forwardShutdown() const { comm::stack::forwardOutbound(this->_id, comm::stack::ShutdownEvent()); }
    void _forwardIoError() const { _forwardError(QvError::eIOError); }
    void _forwardError(int32 status) const { comm::stack::forwardOutbound(this->_id, comm::stack::ErrorEvent(status)); }

    HandlerTimeout _timeout;

private:
    int32 _scheduleTimeout()
    {
        using comm::schedule::task::FunctionAction;
        _timeout.cancel();
        const auto self = std::static_pointer_cast<AbstractProtocolHandler>(
            std::static_pointer_cast<Interface>(this->self()));
        const comm::types::WeakFunction<AbstractProtocolHandler> callback(
            self, [](AbstractProtocolHandler& handler) { handler.timeout(); });
        std::shared_ptr<FunctionAction> action;
        int32 code = FunctionAction::create(comm::types::ResultFunction([callback] { callback(); }), action);
        const int64 periodMs = int64{_timeout.seconds} * 1000;
        const int64 dueMs = comm::time::nowMilliseconds() + periodMs;
        std::shared_ptr<comm::schedule::task::ITimedTask> task;
        if (!qvFailed(code)) code = comm::schedule::task::makeTimedTask(action, dueMs, periodMs, task);
        comm::schedule::task::TaskPoster poster;
        if (!qvFailed(code)) code = poster.post(task);
        if (qvFailed(code)) return code;
        _timeout.task = std::move(task);
        _timeout.armed = _timeout.seconds;
        return QvError::eNoError;
    }
};

} // namespace comm::io::handler
