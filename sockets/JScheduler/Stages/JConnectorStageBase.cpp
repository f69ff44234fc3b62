/*
 * Runs a socket stage in two halves. start hands control to the connect manager, whose onConnected
 * or onConnectFailed callback brings it back, and onSocketReady then performs the concrete step.
 * The scheduler kept by start is what withdrawSocket later uses.
 */
#include "sockets/JScheduler/Stages/JConnectorStageBase.h"

#include "sockets/JScheduler/ISocketEvent.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jinet {

void JConnectorStageBase::setConnectManager(std::shared_ptr<jscheduler::ISocketConnectManager> manager)
{
    _connectManager = std::move(manager);
    if (_connectManager) _connectManager->addKindBits(toKindBits(_kind));
}

void JConnectorStageBase::start(jscheduler::IScheduler& scheduler)
{
    // Progress is reported before any check, so even a stage without a manager reports progress
    // before it fails.
    reportProgress();
    _scheduler = &scheduler;
    if (!_connectManager) {
        reportFailure(QvResult::makeError(QvError::eNotInitialized, u"No socket connect manager", QV_LOCATION));
        return;
    }
    // A local reference: the manager may answer from inside start.
    const std::shared_ptr<jscheduler::ISocketConnectManager> manager = _connectManager;
    manager->start(scheduler, weak_from_this());
}

void JConnectorStageBase::cancel()
{
    // Once the socket has arrived, the manager's work is done, so cancel leaves it alone.
    if (!_socket && _connectManager) _connectManager->cancel();
}

void JConnectorStageBase::reportComplete()
{
    withdrawSocket();
    JStageBase::reportComplete();
}

void JConnectorStageBase::reportFailure(const QvResult& result)
{
    withdrawSocket();
    JStageBase::reportFailure(result);
}

void JConnectorStageBase::reportTimeout()
{
    withdrawSocket();
    JStageBase::reportTimeout();
}

void JConnectorStageBase::onConnected(std::shared_ptr<jscheduler::JSocket> socket)
{
    _socket = std::move(socket);
    onSocketReady();
}

void JConnectorStageBase::onConnectFailed(const QvResult& result)
{
    reportFailure(result);
}

void JConnectorStageBase::withdrawSocket()
{
    // Nothing is withdrawn before start, when no scheduler is kept, or before a socket has been
    // delivered.
    if (_socket && _scheduler != nullptr) _socket->monitor(*_scheduler, 0, nullptr);
}

} // namespace sockets::jinet
