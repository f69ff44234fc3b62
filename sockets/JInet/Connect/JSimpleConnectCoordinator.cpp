/*
 * Connects to a single address with one director at index 0, under a time budget. start arms the
 * budget and then starts the director. A director failure or the end of the budget cancels both,
 * and then tells the listener: eConnectError with index 0, or eTimeout with index -1.
 */
#include "sockets/JInet/Connect/JSimpleConnectCoordinator.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/ISocketConnectionListener.h"
#include "sockets/JInet/Connect/JConnectDirector.h"

namespace sockets::jinet {

JSimpleConnectCoordinator::JSimpleConnectCoordinator(std::shared_ptr<QvTickClock> tickClock)
    : JConnectCoordinatorBase(std::move(tickClock))
{
}

JSimpleConnectCoordinator::~JSimpleConnectCoordinator() = default;

void JSimpleConnectCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // The budget is armed before the director starts. A director that fails at once then finds the
    // budget running and cancels it; armed afterwards, the budget would later report a second
    // failure.
    startTimeout(scheduler, budgetMs);
    QvDebug::logMessage(0, u"sockets::jinet::JSimpleConnectCoordinator::start()", nullptr, u"%sStart connect to %s",
                        getLogPrefix().getText(), addressText(0).getText());
    _director = makeDirector(_address, 0, false);
    // A local reference: a director that fails at once may be replaced by a restart.
    const std::shared_ptr<JConnectDirector> director = _director;
    startDirector(*director);
}

std::shared_ptr<JAddress> JSimpleConnectCoordinator::getAddress(int32) const
{
    return _address;
}

void JSimpleConnectCoordinator::cancel()
{
    if (_director) _director->cancel();
    // A budget left running would report a failure after the outcome.
    cancelTimeout();
}

void JSimpleConnectCoordinator::failed(uint32, const QvResult& result)
{
    // Holds this coordinator alive for the rest of the call, since the listener may drop the last
    // reference to it while handling the failure.
    const auto self = weak_from_this().lock();
    result.logDebug(u"%sConnect to %s failed", getLogPrefix().getText(), addressText(0).getText());
    // Cancelling before notifying stops the budget, so the listener hears only this outcome and
    // not a later timeout as well.
    cancel();
    if (const auto listener = lockListener()) listener->connectionFailed(QvNetworkError::eConnectError, 0);
}

void JSimpleConnectCoordinator::handleTimeout()
{
    // Held for the same reason as in failed: connectionFailed may release the coordinator.
    const auto self = weak_from_this().lock();
    QvDebug::logMessage(0, u"sockets::jinet::JSimpleConnectCoordinator::handleTimeout()", nullptr, u"%sNo connection",
                        getLogPrefix().getText());
    cancel();
    if (const auto listener = lockListener()) listener->connectionFailed(QvError::eTimeout, -1);
}

} // namespace sockets::jinet
