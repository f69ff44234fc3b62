/*
 * Holds the settings each socket provider passes to its binders, and runs a blocking connect.
 * connectBlocking starts the asynchronous connect on a local JScheduler with a JConnectTracker as
 * listener. It turns the scheduler until the tracker is done or the cancel flag is set. Then it
 * cancels the request and, on success, hands out the socket and index.
 */
#include "sockets/JInet/Connect/JSocketProviderBase.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Connect/ISocketConnector.h"
#include "sockets/JInet/Connect/JConnectBinderBase.h"
#include "sockets/JInet/Connect/JConnectTracker.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jinet {

// For example, the name "Probe" gives "Probe connect".
JSocketProviderBase::JSocketProviderBase(const QvString& name, bool verbose)
    : _text(name + QvString(u" connect")), _verbose(verbose)
{
}

JSocketProviderBase::~JSocketProviderBase() = default;

void JSocketProviderBase::configureBinder(JConnectBinderBase& binder) const
{
    binder.setVerbose(_verbose);
    binder.setText(_text);
    binder.setConfig(_config);
    binder.setAuthProvider(_authProvider);
    binder.setSpecProvider(_specProvider);
}

int32 JSocketProviderBase::connectBlocking(const AsyncConnect& connectAsync, const std::atomic<bool>* cancelFlag,
                                           std::shared_ptr<jscheduler::JSocket>& socket, int32& connectedIndex) const
{
    jscheduler::JScheduler scheduler;
    const auto tracker = std::make_shared<JConnectTracker>();
    std::shared_ptr<ISocketConnector> canceller;
    const int32 code = connectAsync(scheduler, tracker, canceller);
    // A failure to start returns its code at once, before any turn of the scheduler.
    if (code != QvError::eNoError) return code;

    bool cancelled = false;
    for (;;) {
        // The flag is looked at once per turn, each turn waiting up to kBlockingTurnMs. It is
        // checked before the tracker, so a flag set after an outcome still counts as a cancel.
        if (cancelFlag && cancelFlag->load()) {
            cancelled = true;
            break;
        }
        if (tracker->isDone()) break;
        scheduler.runOnce(kBlockingTurnMs);
    }

    int32 result = tracker->getResult();
    if (cancelled) {
        QvDebug::logMessage(0, u"sockets::jinet::JSocketProviderBase::connectBlocking()", nullptr,
                            u"Connection cancelled, current result is %d", result);
        // A connect that already succeeded is kept even when cancelled; any other result becomes
        // eUserCanceled.
        if (result != QvError::eNoError) result = QvError::eUserCanceled;
    }
    // Also after an outcome: nothing of the request may stay on the private scheduler.
    if (canceller) canceller->cancel();
    if (result == QvError::eNoError) {
        // socket and connectedIndex are written only on success; otherwise they stay as the caller
        // passed them.
        socket = tracker->getSocket();
        connectedIndex = tracker->getIndex();
    }
    return result;
}

} // namespace sockets::jinet
