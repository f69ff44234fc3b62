/*
 * Wraps a platform event object behind QvSync. The constructor creates it under the scoped kernel
 * name and records a creation status. set, reset and wait then act on the handle until close drops
 * it. After a failed creation or a close, set, reset and wait answer ePreconditionFailed.
 */
#include "runtime/Shared/Threads/QvEvent.h"

#include "platform/sync/Event.h"
#include "platform/sync/SyncCodes.h"
#include "platform/sync/Wait.h"
#include "runtime/Shared/Debugging/QvDebug.h"

QvEvent::QvEvent(const QvChar* name, int32 manualReset, int32 scope, int32 /*securitySelector*/)
    : _creationStatus(QvError::eNoError), _manualReset(manualReset == 1)
{
    const std::u16string kernelName = _takeName(name, scope);
    auto created = platform::sync::Event::create(kernelName, _manualReset, false);
    _handle = created.object;
    if (!created.object) {
        const QvString stored = getName();
        QvDebug::logMessage(2, nullptr, nullptr, u"Failed to create QvEvent \"%s\". Last error = %d",
                            stored.getText(), static_cast<int32>(created.error));
    }
    // An existing named event still yields a handle, but the status then carries the mapped
    // already-exists error, so callers can tell they opened rather than created it. The log above
    // is written only on real failure.
    if (!created.object || created.error == platform::sync::kErrorAlreadyExists) {
        _creationStatus = QvResult::fromWin32Error(u"CreateEventW", static_cast<int32>(created.error));
    }
}

QvEvent::~QvEvent() = default;

QvResult QvEvent::set()
{
    if (!_handle) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    static_cast<platform::sync::Event&>(*_handle).set();
    return QvResult(QvError::eNoError);
}

QvResult QvEvent::reset()
{
    if (!_handle) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    static_cast<platform::sync::Event&>(*_handle).reset();
    return QvResult(QvError::eNoError);
}

QvResult QvEvent::wait(uint32 ms)
{
    if (!_handle) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    const platform::sync::WaitResult result = platform::sync::waitForSingleObject(*_handle, ms);
    switch (result.code) {
    case platform::sync::kWaitObject0: return QvResult(QvError::eNoError);
    case platform::sync::kWaitTimeout: return QvResult(QvError::eTimeout);
    case platform::sync::kWaitFailed:
        return QvResult::errorReturned(
            QvResult::fromWin32Error(u"WaitForSingleObject", static_cast<int32>(result.error)), QV_LOCATION);
    // Any other wait code becomes eSomeError.
    default: return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    }
}

QvResult QvEvent::isSet()
{
    // A zero-millisecond wait polls without blocking; eTimeout and any error both read as eNo.
    return QvResult(wait(0).getCode() == QvError::eNoError ? QvStatus::eYes : QvStatus::eNo);
}

QvResult QvEvent::close()
{
    if (!_handle) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
    _handle.reset();
    return QvResult(QvError::eNoError);
}
