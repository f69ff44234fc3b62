/*
 * Pairs QvWindowsSecurity::impersonate calls for one object: start switches impersonation on, and
 * stop or the destructor reverts it. Two flags make sure only what start actually switched on is
 * reverted, and that a missing start is reported.
 */
#include "runtime/Code/Security/QvImpersonator.h"

#include "runtime/Code/Security/QvWindowsSecurity.h"
#include "runtime/Shared/Debugging/QvDebug.h"

QvImpersonator::QvImpersonator(int32 source) : _source(source) {}

QvImpersonator::~QvImpersonator()
{
    if (!_started) {
        QvDebug::logMessage(2, nullptr, nullptr,
                            u"%s - The start method was never invoked for this QvImpersonator object.",
                            u"QvImpersonator::~QvImpersonator()");
        return;
    }
    stop();
}

QvResult QvImpersonator::start()
{
    // Marked before the attempt, so a failed start still counts as started and the destructor does
    // not warn.
    _started = true;
    if (_impersonating) {
        QvDebug::logMessage(2, nullptr, nullptr, u"%s - already impersonating", u"QvImpersonator::start()");
        return QvResult(QvError::eNoError);
    }
    const QvResult impersonated = QvWindowsSecurity::impersonate(true, _source);
    if (impersonated.failed()) return QvResult::errorReturned(impersonated, QV_LOCATION);
    _impersonating = true;
    return QvResult(QvError::eNoError);
}

QvResult QvImpersonator::stop()
{
    if (!_impersonating) return QvResult(QvError::eNoError);
    // Cleared before reverting, so a failed revert is not tried again by a later stop or by the
    // destructor.
    _impersonating = false;
    const QvResult reverted = QvWindowsSecurity::impersonate(false, _source);
    if (reverted.failed()) {
        reverted.logWarning();
        return QvResult::errorReturned(reverted, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}
