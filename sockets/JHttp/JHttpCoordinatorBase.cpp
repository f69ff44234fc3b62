/*
 * Holds one HTTP exchange's request, response and stage director, and turns director and stage
 * events into calls on one listener. Subclasses call _startBudget and then _addSendReceiveStages,
 * which builds the send and head-read stages; both stages share the connect manager and the stage
 * time-out. The director reports back through this object as its listener, and the head stage
 * hands its response here through onResponse.
 */
#include "sockets/JHttp/JHttpCoordinatorBase.h"

#include <new>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JHttp/JHttpStageReadResponseHeaders.h"
#include "sockets/JHttp/JHttpStageSendRequest.h"
#include "sockets/JInet/Connect/ISocketConnectManager.h"

namespace sockets::jhttp {

JHttpCoordinatorBase::JHttpCoordinatorBase()
{
    // Set at construction and cleared in the destructor, so the director holds no pointer to this
    // object once it is gone.
    _director.setListener(this);
}

JHttpCoordinatorBase::~JHttpCoordinatorBase()
{
    _director.setListener(nullptr);
}

QvResult JHttpCoordinatorBase::_addSendReceiveStages()
{
    if (_request.method().getLength() == 0) {
        const QvChar* function = u"sockets::jhttp::JHttpCoordinatorBase::_addSendReceiveStages()";
        QvDebug::logMessage(3, function, nullptr, u"%s missing method in HTTP request, default to GET", function);
        _request.setMethod(u"GET");
    }
    // The policy runs before the Host override, so _hopHost wins over any Host the policy set.
    if (_policy) _policy->apply(_request);
    if (_hopHost.getLength() != 0) JHttpHeaderInterpreter(_request.headers()).set(u"Host", _hopHost);

    std::shared_ptr<JHttpStageSendRequest> send(new (std::nothrow) JHttpStageSendRequest);
    if (!send) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    QvResult built = send->setRequest(_request);
    if (built.failed()) return QvResult::errorReturned(built, QV_LOCATION);
    send->setConnectManager(_connectManager);
    send->setTimeout(_stageTimeoutMs);
    _director.addStage(send);

    std::shared_ptr<JHttpStageReadResponseHeaders> head(new (std::nothrow) JHttpStageReadResponseHeaders);
    if (!head) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    // The head stage gets the method, which may be the GET default set above.
    head->setRequestMethod(_request.method());
    head->setResponseListener(this);
    head->setConnectManager(_connectManager);
    head->setTimeout(_stageTimeoutMs);
    _director.addStage(head);
    return QvResult(QvError::eNoError);
}

void JHttpCoordinatorBase::_startBudget(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    cancelTimeout();
    startTimeout(scheduler, budgetMs);
    // Stages from an earlier run are dropped before new ones are added.
    _director.clearStages();
}

int32 JHttpCoordinatorBase::_remainingMs() const
{
    return getDeadline().getRemainingMs();
}

void JHttpCoordinatorBase::handleTimeout()
{
    // The budget ran out: the director stops first, then the listener hears onTimedOut.
    _director.cancel();
    if (_listener != nullptr) _listener->onTimedOut();
}

void JHttpCoordinatorBase::onTimeout()
{
    // A stage's idle time-out also ends the budget.
    cancelTimeout();
    if (_listener != nullptr) _listener->onTimedOut();
}

void JHttpCoordinatorBase::fail(const QvResult& result)
{
    // The connection attempt is cancelled, the body reference dropped, the timer and director
    // stopped, and then the listener gets the response read so far.
    if (_connectManager) _connectManager->cancel();
    releaseBody();
    cancelTimeout();
    _director.cancel();
    if (_listener != nullptr) _listener->onFailed(result, _response);
}

void JHttpCoordinatorBase::cancel()
{
    cancelTimeout();
    _director.cancel();
}

void JHttpCoordinatorBase::_failWithStatus()
{
    cancelTimeout();
    QvResult failure(QvNetworkError::eHTTPError, u"HTTP request failed: %u %s",
                     static_cast<uint32>(_response.getStatusCode()), _response.getReason().getText());
    fail(failure);
}

} // namespace sockets::jhttp
