/*
 * Implements QvMutex over a platform kernel mutex. lock and tryLock wait on the handle and, on
 * success or abandonment, record the owner through _recordOwner. unlock undoes one recursion level
 * and releases the kernel mutex. Blocked lockers read the owner record under _ownerLock to build a
 * deadlock report, and a lock counter with the creation tick feeds the lock-rate line the
 * destructor logs.
 */
#include "runtime/Shared/Threads/QvMutex.h"

#include "platform/sync/Mutex.h"
#include "platform/sync/SyncCodes.h"
#include "platform/sync/Wait.h"
#include "platform/thread/ThreadIdentity.h"
#include "platform/time/Clocks.h"
#include "runtime/Code/Security/QvGlobalDeadlockEvent.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvDeadlockSettings.h"

namespace {

// Logged when the mutex lived this long and took this many locks a second.
constexpr uint32 kLockRateMinimumSeconds = 10;
constexpr int32 kLockRateMinimumPerSecond = 200;

} // namespace

QvMutex::QvMutex(const QvChar* name, int32 scope, int32 /*securitySelector*/, bool disableDeadlockDetection)
    : _creationTick(platform::time::tickCount()), _deadlockDetection(!disableDeadlockDetection)
{
    const std::u16string kernelName = _takeName(name, scope);
    auto created = platform::sync::Mutex::create(kernelName);
    _handle = created.object;
    if (!_handle) {
        const QvString stored = getName();
        QvDebug::logAssertionFormat(u"Failed to create mutex \"%s\"", QvDebug::locationText(QV_LOCATION).getText(),
                                    stored.getText());
    }
}

QvMutex::~QvMutex()
{
    _logLockRate();
    // Warns at level 3 when any thread still owns the mutex at destruction.
    if (_ownerThreadId.load() != 0) {
        const QvString name = getName();
        QvDebug::logMessage(3, nullptr, nullptr, u"QvMutex::~QvMutex() Mutex \"%s\" is locked.", name.getText());
    }
}

void QvMutex::_logLockRate()
{
    // Unsigned tick subtraction still gives the right span when the tick count wraps. Example: 30
    // s with 9000 locks gives 300 locks per second and is logged; 30 s with 3000 locks gives 100
    // and is not.
    const uint32 seconds = (platform::time::tickCount() - _creationTick) / 1000;
    if (seconds < kLockRateMinimumSeconds) return;
    const int32 locks = _lockCount.load();
    const int32 perSecond = static_cast<int32>(locks / static_cast<int64>(seconds));
    if (perSecond < kLockRateMinimumPerSecond) return;
    const QvString name = getName();
    QvDebug::logMessage(0, nullptr, nullptr, u"Mutex \"%s\" had %d locks in %d seconds (%d locks/second)",
                        name.getText(), locks, static_cast<int32>(seconds), perSecond);
}

// Kept out of line so that __builtin_return_address names the caller's own call site, which is
// stored as the lock site and shown in deadlock reports.
[[gnu::noinline]] QvResult QvMutex::lock()
{
    const void* const returnAddress = __builtin_return_address(0);
    // Counts every attempt, including failed ones, whereas tryLock counts only the locks it
    // obtains.
    ++_lockCount;
    if (!_handle) return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);

    using namespace platform::sync;
    WaitResult result;
    // Detection needs both the global switch and this mutex's flag; otherwise the wait is
    // unlimited from the start.
    if (QvDeadlockSettings::isMutexDetectionEnabled() && _deadlockDetection) {
        const uint32 deadlockWaitMs = QvDeadlockSettings::getMutexDeadlockWaitMs();
        const uint32 start = platform::time::tickCount();
        result = waitForSingleObject(*_handle, deadlockWaitMs);
        if (result.code == kWaitFailed) {
            const QvString name = getName();
            QvDebug::logAssertionFormat(u"Locking mutex failed, WAIT_FAILED, lastErr = %u, name: \"%s\"",
                                        QvDebug::locationText(QV_LOCATION).getText(), result.error, name.getText());
        } else if (result.code == kWaitTimeout) {
            // A much longer gap means the machine slept: nobody is to blame.
            const uint32 waited = platform::time::tickCount() - start;
            // Example: with a deadlock wait of D ms, a timeout measured at D plus the slack or
            // more is taken as a suspended machine and is not reported. Either way the lock then
            // waits without limit, so detection never makes lock fail.
            if (waited < deadlockWaitMs + QvDeadlockSettings::kSuspendSlackMs) _reportDeadlock(returnAddress);
            result = waitForSingleObject(*_handle, kInfinite);
        }
    } else {
        result = waitForSingleObject(*_handle, kInfinite);
    }

    switch (result.code) {
    case kWaitObject0:
        _recordOwner(returnAddress);
        return QvResult(QvError::eNoError);
    // An abandoned mutex is still acquired by this thread, so the owner is recorded just as after
    // a normal wait.
    case kWaitAbandoned0:
        _recordOwner(returnAddress);
        return QvResult(QvThreadError::eWaitAbandoned);
    case kWaitFailed: {
        const QvString name = getName();
        QvDebug::logAssertionFormat(u"Locking mutex \"%s\" failed, lastErr = %d",
                                    QvDebug::locationText(QV_LOCATION).getText(), name.getText(),
                                    static_cast<int32>(result.error));
        return QvResult::errorReturned(QvThreadError::eWaitFailed, QV_LOCATION);
    }
    default: return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    }
}

[[gnu::noinline]] QvResult QvMutex::tryLock()
{
    const void* const returnAddress = __builtin_return_address(0);
    if (!_handle) return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
    const platform::sync::WaitResult result = platform::sync::waitForSingleObject(*_handle, 0);
    switch (result.code) {
    case platform::sync::kWaitTimeout: return QvResult(QvError::eTimeout);
    case platform::sync::kWaitObject0:
        ++_lockCount;
        _recordOwner(returnAddress);
        return QvResult(QvError::eNoError);
    case platform::sync::kWaitAbandoned0:
        ++_lockCount;
        _recordOwner(returnAddress);
        return QvResult(QvThreadError::eWaitAbandoned);
    default: return QvResult::errorReturned(QvThreadError::eWaitFailed, QV_LOCATION);
    }
}

QvResult QvMutex::unlock()
{
    if (!_handle) return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
    // Only the owner's own record is touched; an unlock from another thread goes straight to the
    // kernel release.
    if (_ownerThreadId.load() == platform::thread::currentThreadId()) {
        std::lock_guard guard(_ownerLock);
        // Example: a mutex locked twice has recursion 2. The first unlock leaves 1 and keeps the
        // owner record; the second clears it, so deadlock reports and isOwnedByCurrentThread see
        // no owner.
        if (--_recursion <= 0) {
            _recursion = 0;
            _ownerThreadId = 0;
            _ownerName.clearKeepingBuffer();
            _lockSite = nullptr;
        }
    }
    const uint32 error = static_cast<platform::sync::Mutex&>(*_handle).release();
    if (error != platform::sync::kErrorSuccess) {
        const QvString name = getName();
        const QvResult failure = QvResult::fromWin32Error(u"ReleaseMutex", static_cast<int32>(error));
        QvDebug::logMessage(6, nullptr, nullptr, u"ReleaseMutex(\"%s\") failed - %s", name.getText(),
                            failure.getMessage());
        return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

bool QvMutex::isOwnedByCurrentThread() const
{
    return _ownerThreadId.load() == platform::thread::currentThreadId();
}

// Out of line for the same reason as lock: the lock site recorded is the return address in the
// code that called _acquired, here waitForMany.
[[gnu::noinline]] void QvMutex::_acquired()
{
    _recordOwner(__builtin_return_address(0));
}

void QvMutex::_recordOwner(const void* lockSite)
{
    const uint32 self = platform::thread::currentThreadId();
    std::lock_guard guard(_ownerLock);
    // A relock by the owner only deepens the recursion and keeps the first lock site.
    if (_ownerThreadId.load() == self) {
        ++_recursion;
        return;
    }
    _recursion = 1;
    _lockSite = lockSite;
    // Copied into the buffer the last owner's name left: no allocation per lock.
    if (!QvDebug::getThreadLogName(_ownerName)) _ownerName.clearKeepingBuffer();
    // The atomic id is written last, after the site and name, and is read without _ownerLock by
    // isOwnedByCurrentThread and unlock.
    _ownerThreadId = self;
}

void QvMutex::_reportDeadlock(const void* returnAddress)
{
    const QvString name = getName();
    QvCompactString ownerName;
    const void* lockSite;
    uint32 ownerThreadId;
    {
        // The record is copied under _ownerLock and logged after the lock is released, so the
        // owner's unlock or relock does not wait for the logging.
        std::lock_guard guard(_ownerLock);
        ownerName = _ownerName;
        lockSite = _lockSite;
        ownerThreadId = _ownerThreadId.load();
    }
    QvDebug::logMessage(6, nullptr, nullptr,
                        u"Deadlock detected while trying to lock mutex %s, owned by thread %d(%s).", name.getText(),
                        ownerThreadId, ownerName.getText());
    QvDebug::logMessage(2, nullptr, nullptr, u"Locked from: 0x%IX: ", reinterpret_cast<uintptr_t>(lockSite));
    QvDebug::logMessage(6, nullptr, nullptr, u"Current thread context:");
    QvDebug::reportCallStack();
    QvDebug::logMessage(6, nullptr, nullptr, u"Current thread return address: 0x%IX: ",
                        reinterpret_cast<uintptr_t>(returnAddress));
    // Signals the process-wide deadlock event after the report is written.
    QvGlobalDeadlockEvent::setGlobalDeadlockEvent();
}
