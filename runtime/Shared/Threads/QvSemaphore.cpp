/*
 * Wraps a platform semaphore behind QvSync. The constructor creates it under the scoped kernel
 * name, with the largest int32 count as its ceiling. signal releases counts on the handle and wait
 * takes one; each answers eNotInitialized once creation has failed.
 */
#include "runtime/Shared/Threads/QvSemaphore.h"

#include "platform/sync/Semaphore.h"
#include "platform/sync/SyncCodes.h"
#include "platform/sync/Wait.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace {
// The int32 maximum, so the ceiling is as high as the int32 count argument of signal can reach.
constexpr int32 kMaximumCount = 2147483647;
}

QvSemaphore::QvSemaphore(const QvChar* name, int32 initialCount, int32 scope, int32 /*securitySelector*/)
{
    // A null name, or a scope outside 1 to 3, gives an empty kernel name; a non-null name is still
    // stored for the logs below.
    const std::u16string kernelName = _takeName(name, scope);
    auto created = platform::sync::Semaphore::create(kernelName, initialCount, kMaximumCount);
    _handle = created.object;
    if (!_handle) {
        const QvString stored = getName();
        QvDebug::logAssertionFormat(u"Failed to create semaphore \"%s\"",
                                    QvDebug::locationText(QV_LOCATION).getText(), stored.getText());
    }
}

QvSemaphore::~QvSemaphore() = default;

QvResult QvSemaphore::signal(int32 count)
{
    if (!_handle) return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
    // Example: with the count already at 2147483647, signal(1) fails here and is reported as an
    // assertion.
    if (static_cast<platform::sync::Semaphore&>(*_handle).release(count) != platform::sync::kErrorSuccess) {
        const QvString name = getName();
        QvDebug::logAssertionFormat(u"Signaling semaphore \"%s\" failed",
                                    QvDebug::locationText(QV_LOCATION).getText(), name.getText());
        return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvSemaphore::wait(uint32 ms)
{
    if (!_handle) return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
    const platform::sync::WaitResult result = platform::sync::waitForSingleObject(*_handle, ms);
    switch (result.code) {
    case platform::sync::kWaitObject0: return QvResult(QvError::eNoError);
    // Passed back as its own code rather than folded into eNoError.
    case platform::sync::kWaitAbandoned0: return QvResult(QvThreadError::eWaitAbandoned);
    case platform::sync::kWaitTimeout: return QvResult(QvError::eTimeout);
    case platform::sync::kWaitFailed: {
        const QvString name = getName();
        QvDebug::logAssertionFormat(u"Waiting on semaphore \"%s\" failed",
                                    QvDebug::locationText(QV_LOCATION).getText(), name.getText());
        return QvResult::errorReturned(QvThreadError::eWaitFailed, QV_LOCATION);
    }
    default: return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    }
}
