/*
 * Wraps a deferred platform thread: construction makes a shared Control block and binds the
 * procedure to it, start() resumes it and so makes the OS thread, and _threadProc runs the body,
 * stores its result in Control and calls _onExit while the object still exists. The run state
 * comes from a zero-time wait on the handle combined with the atomic _storedRunState, which tells
 * created from running. Start, join, termination and destruction take the internal _mutex;
 * termination only marks the thread ended. The destructor detaches the procedure from the object
 * by clearing Control::owner under Control's lock.
 */
#include "runtime/Shared/Threads/QvThread.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/crash/ThreadSignalStack.h"
#include "platform/sync/SyncCodes.h"
#include "platform/sync/Wait.h"
#include "platform/thread/Thread.h"
#include "platform/thread/ThreadIdentity.h"
#include "platform/time/Clocks.h"
#include "runtime/Code/Security/QvGlobalDeadlockEvent.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvDeadlockSettings.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "runtime/Shared/Threads/QvMutexLock.h"

// What the thread procedure uses. Shared with the OS thread, so that it outlives
// an object destroyed while its thread still runs.
struct QvThread::Control
{
    // The stop event gets scope 1 and the interrupt event scope 0 (kernel-unnamed); result starts
    // as eNoError, which getResult answers until the body returns.
    Control()
        : stopEvent(u"QvThread::_evStopThread", 1), interruptEvent(u"QvThread::_evInterrupt", 0),
          result(QvError::eNoError)
    {
    }

    // Guards owner, name and result. Recursive: the procedure renames the
    // object, and a body's _onExit may destroy it, while holding it.
    std::recursive_mutex lock;
    // Cleared by the destructor; the procedure checks it under the lock before each use, so it
    // never calls into a destroyed object.
    QvThread* owner = nullptr;
    // The procedure's copy of the name, readable after the object is gone.
    QvString name;
    int32 comMode = kComNone;
    QvEvent stopEvent;
    QvEvent interruptEvent;
    // Written by the procedure after the body returns; read by getResult.
    QvResult result;
};

namespace {

constexpr uint32 kTerminatedThreadWaitMs = 30000;

// Adds a reason to the creation-failure assertion for the two errno values handled; any other
// value adds nothing.
const QvChar* creationFailureReason(int errorNumber)
{
    switch (errorNumber) {
    case EAGAIN: return u" (too many threads)";
    case EINVAL: return u" (invalid parameter)";
    default: return u"";
    }
}

// _handle only ever holds the platform::thread::Thread made in _create, so the downcast holds
// while _handle is set.
platform::thread::Thread& osThread(const QvSync::Handle& handle)
{
    return static_cast<platform::thread::Thread&>(*handle);
}

QvString location(const char* file, int32 line, const char* function)
{
    return QvDebug::locationText(file, line, function);
}

} // namespace

// The internal mutex only guards short state checks: no deadlock reports.
QvThread::QvThread(const QvChar* name, int32 comMode) : _mutex(nullptr, 0, 0, true), _comMode(comMode)
{
    _create(name);
}

QvThread::QvThread(int32 comMode) : _mutex(nullptr, 0, 0, true), _comMode(comMode)
{
    _create(nullptr);
}

void QvThread::_create(const QvChar* name)
{
    // Control is made before the name is set, because setName writes into it.
    _control = std::make_shared<Control>();
    _control->owner = this;
    _control->comMode = _comMode;
    // A null or empty name leaves the name empty; the procedure fills in the thread number when it
    // runs.
    if (name != nullptr && name[0] != 0) setName(QvString(name));

    // The lambda holds its own reference to Control, so Control lives as long as the procedure
    // even when this object is destroyed first.
    std::shared_ptr<Control> control = _control;
    // The OS thread is made by start(): a thread object that is made early and
    // started late, or never, costs no OS thread until then.
    std::shared_ptr<platform::thread::Thread> thread =
        platform::thread::Thread::createDeferred([control] { return _threadProc(control); });
    // Both refer to the same platform thread: _osThread answers the id, _handle is what waits use
    // and what the destructor resets.
    _osThread = thread;
    _handle = std::move(thread);
}

QvThread::~QvThread()
{
    // From here on the procedure leaves the object alone.
    {
        std::lock_guard guard(_control->lock);
        _control->owner = nullptr;
    }
    if (!_handle) return;

    // This lock is handed to terminate below, which releases it while waiting for the end and
    // takes it again.
    QvMutexLock lock(_mutex);
    const int32 state = _getRunState();
    if (state == kStateCreated) {
        // Its OS thread was never made: it ends here as a thread stopped before
        // its start does (exit code 3006, the body never run).
        QvThread::requestStop();
        osThread(_handle).terminate(static_cast<uint32>(QvThreadError::eCanceled));
    } else if (state == kStateRunning && platform::thread::currentThreadId() != getThreadId()) {
        // Reached only from a thread other than the running one: a body that destroys its own
        // object is not terminated.
        const QvString name = getName();
        QvDebug::logMessage(6, nullptr, nullptr,
                            u"Thread %d(0x%x) \"%s\" is destroyed while still running. Return address = 0x%IX",
                            getThreadId(), getThreadId(), name.getText(),
                            reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
        terminate(&lock, kTerminatedExitCode);
    }
    _handle.reset();
}

uint32 QvThread::getThreadId() const
{
    return _osThread ? _osThread->id() : 0;
}

uint32 QvThread::_threadProc(const std::shared_ptr<Control>& control)
{
    platform::crash::prepareCurrentThreadForCrashes();
    // std::terminate's handler is process-wide here; the runtime globals install it.

    // Stopped before it was started: nothing else runs.
    if (control->stopEvent.isSet().getCode() == QvStatus::eYes) {
        // Exit code 3006 without COM setup or body: this is the path of a thread stopped before
        // start(), as in the destructor's created case.
        return static_cast<uint32>(QvThreadError::eCanceled);
    }
    if (control->comMode != kComNone) _comInit(control->comMode);

    QvString name;
    QvThread* owner;
    {
        // Name and owner are read together under Control's lock, so a concurrent destructor cannot
        // clear owner between the rename and the read.
        std::lock_guard guard(control->lock);
        if (control->name.isEmpty() == QvStatus::eYes) {
            // Example: a serial number of 12 becomes the name "12". With the owner alive, setName
            // also updates QvSync's name and the mutex name; without it only Control's copy is
            // set.
            const QvString number(platform::thread::currentThreadSerialNumber());
            if (control->owner != nullptr) {
                control->owner->setName(number);
            } else {
                control->name = number;
            }
        }
        // Copies taken under the lock, so the body then runs without holding it.
        name = control->name;
        owner = control->owner;
    }
    QvDebug::setThreadLogName(name.getText());

    // Without an owner (destroyed before the procedure got here) the body is skipped and the
    // result is eCanceled.
    QvResult result = owner != nullptr ? owner->run() : QvResult(QvThreadError::eCanceled);
    {
        std::lock_guard guard(control->lock);
        // Stored before _onExit and before the procedure returns, so getResult answers it once a
        // join sees the thread ended.
        control->result = result;
    }

    QvDebug::endThreadLogName();
    if (control->comMode != kComNone) _comUninit(control->comMode);

    // Example: a body answering eCanceled gives exit code 3006; a negative code such as -91
    // becomes a large uint32 value.
    const uint32 exitCode = static_cast<uint32>(result.getCode());
    // Held across _onExit, so a destructor on another thread waits at its owner reset until
    // _onExit has returned.
    std::lock_guard guard(control->lock);
    if (control->owner != nullptr) control->owner->_onExit();
    return exitCode;
}

void QvThread::setName(const QvString& name)
{
    // Control's copy is set too, because the procedure reads its log name from Control, not from
    // QvSync.
    QvSync::setName(name);
    {
        std::lock_guard guard(_control->lock);
        _control->name = name;
    }
    _mutex.setName(name + u"::_mutex");
}

int32 QvThread::_getRunState()
{
    // Stays kStateUnknown without a handle, when the mutex was not taken, or when the zero-time
    // wait answers neither signalled nor time-out.
    int32 state = kStateUnknown;
    if (_handle) {
        QvMutexLock lock(_mutex);
        if (lock.isLocked()) {
            // A zero-time wait: signalled means the thread has ended or was marked ended by
            // termination.
            const platform::sync::WaitResult ended = platform::sync::waitForSingleObject(*_handle, 0);
            if (ended.code == platform::sync::kWaitObject0) {
                state = kStateFinished;
            } else if (ended.code == platform::sync::kWaitTimeout) {
                // Not yet ended: _storedRunState tells created from running; only a successful
                // start() moves it to running.
                state = _storedRunState.load() == kStateCreated ? kStateCreated : kStateRunning;
            }
        }
    }
    if (state == kStateUnknown) {
        const QvString name = getName();
        QvDebug::logMessage(3, nullptr, nullptr, u"Can't determine thread \"%s\" running state", name.getText());
    }
    return state;
}

QvResult QvThread::start()
{
    // Held across the state check, the resume and the state update, so a second start sees the
    // running state set by the first.
    QvMutexLock lock(_mutex);
    const int32 state = _getRunState();
    if (state != kStateCreated) {
        const QvString name = getName();
        QvDebug::logAssertionFormat(u"Thread \"%s\" was not ready to run, state=%d", location(QV_LOCATION).getText(),
                                    name.getText(), state);
        return QvResult::errorReturned(QvThreadError::eNotInitialized, QV_LOCATION);
    }
    if (!_handle) {
        const QvString name = getName();
        QvDebug::logAssertionFormat(u"Thread \"%s\" handle is NULL", location(QV_LOCATION).getText(),
                                    name.getText());
        return QvResult::errorReturned(QvError::eBadHandle, QV_LOCATION);
    }
    // The first resume makes the OS thread; kResumeFailed means that creation failed.
    const uint32 resumed = osThread(_handle).resume();
    if (resumed == platform::thread::kResumeFailed) {
        // The thread has ended without running its body; joins answer at once.
        const int errorNumber = osThread(_handle).creationError();
        QvDebug::logAssertionFormat(u"Thread was not created, errno = %d%s.", location(QV_LOCATION).getText(),
                                    errorNumber, creationFailureReason(errorNumber));
        return QvResult::errorReturned(QvError::eBadHandle, QV_LOCATION);
    }
    // An answer of 0 counts as a failure and leaves the stored state created.
    if (resumed == 0) return QvResult::errorReturned(QvError::eBadStatus, QV_LOCATION);
    // From here _getRunState reports running until the handle is signalled.
    _storedRunState = kStateRunning;
    return QvResult(QvError::eNoError);
}

[[gnu::noinline]] QvResult QvThread::join(uint32 ms, bool failIfNotStarted, bool deadlockDetection)
{
    // Taken in this non-inlined frame, so the deadlock report can name join's caller.
    const void* const returnAddress = __builtin_return_address(0);
    if (!_handle) {
        const QvString name = getName();
        QvDebug::logAssertionFormat(u"Join to thread \"%s\" called on NULL thread.", location(QV_LOCATION).getText(),
                                    name.getText());
        return QvResult::errorReturned(QvError::eBadHandle, QV_LOCATION);
    }
    {
        QvMutexLock lock(_mutex);
        const int32 state = _getRunState();
        // The created state is only logged at level 0; without failIfNotStarted the join goes on
        // to wait on a thread that has not started.
        if (state == kStateCreated) {
            const QvString name = getName();
            QvDebug::logMessage(0, nullptr, nullptr, u"join_() called on thread \"%s\" before it has been started.",
                                name.getText());
            if (failIfNotStarted) return QvResult::errorReturned(QvThreadError::eNotRunning, QV_LOCATION);
        } else if (state == kStateRunning && platform::thread::currentThreadId() == getThreadId()) {
            // A running thread joining itself would never see its own end, so this fails at once.
            return QvResult::errorReturned(QvThreadError::eCantJoinCurrent, QV_LOCATION);
        }
    }

    // Only unlimited joins are checked: the configured wait runs first, a deadlock is reported if
    // the thread is still running, then the join waits on without limit.
    if (ms == kInfinite && deadlockDetection && QvDeadlockSettings::isThreadJoinDetectionEnabled()) {
        const uint32 deadlockWaitMs = QvDeadlockSettings::getThreadJoinDeadlockWaitMs();
        const uint32 start = platform::time::tickCount();
        QvResult ended = _waitForEnd(deadlockWaitMs);
        // Any answer other than time-out (ended, failed wait) is final.
        if (ended.getCode() != QvError::eTimeout) return ended;
        // A much longer gap means the machine slept: nobody is to blame.
        const uint32 waited = platform::time::tickCount() - start;
        // Example: with a 60000 ms deadlock wait and slack S, a measured 60010 ms is reported,
        // while 60000 + S or more is taken as a suspended machine. The unsigned subtraction keeps
        // the difference right across a tick-count wrap.
        if (waited < deadlockWaitMs + QvDeadlockSettings::kSuspendSlackMs) _reportJoinDeadlock(returnAddress);
    }
    return _waitForEnd(ms);
}

QvResult QvThread::_waitForEnd(uint32 ms)
{
    // Signalled answers eNoError and time-out eTimeout; a failed wait gives the Win32 error result
    // and any other answer eSomeError, each of these two after an assertion.
    const platform::sync::WaitResult ended = platform::sync::waitForSingleObject(*_handle, ms);
    if (ended.code == platform::sync::kWaitObject0) return QvResult(QvError::eNoError);
    if (ended.code == platform::sync::kWaitTimeout) return QvResult(QvError::eTimeout);
    const QvString name = getName();
    QvDebug::logAssertionFormat(u"Waiting on thread \"%s\" failed", location(QV_LOCATION).getText(),
                                name.getText());
    if (ended.code == platform::sync::kWaitFailed) {
        return QvResult::errorReturned(
            QvResult::fromWin32Error(u"WaitForSingleObject", static_cast<int32>(ended.error)), QV_LOCATION);
    }
    return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
}

void QvThread::_reportJoinDeadlock(const void* returnAddress)
{
    const QvString name = getName();
    // All at level 6: the awaited thread, the calling stack and join's caller address; then the
    // process-wide deadlock event is set.
    QvDebug::logMessage(6, nullptr, nullptr, u"Deadlock detected while waiting on thread \"%s\" with handle 0x%p",
                        name.getText(), static_cast<const void*>(_handle.get()));
    QvDebug::logMessage(6, nullptr, nullptr, u"Current thread context:");
    QvDebug::reportCallStack();
    QvDebug::logMessage(6, nullptr, nullptr, u"Current thread return address: 0x%llX: ",
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(returnAddress)));
    QvGlobalDeadlockEvent::setGlobalDeadlockEvent();
}

QvResult QvThread::joinElseTerminate2(uint32 ms, bool failIfNotStarted, uint32 terminateWaitMs)
{
    // Deadlock detection is always requested here, so an unlimited ms can report a deadlock before
    // waiting on.
    const QvResult joined = join(ms, failIfNotStarted, true);
    if (joined.getCode() == QvError::eNoError) return joined;

    // Held for the state check and termination, released only during the final wait.
    QvMutexLock lock(_mutex);
    // A time-out is logged and goes on to termination, as does eNotRunning from an unstarted
    // thread with failIfNotStarted; any other failure is answered as it is.
    if (joined.getCode() == QvError::eTimeout) {
        const QvString name = getName();
        QvDebug::logMessage(6, u"QvThread::joinElseTerminate2()", nullptr, u"join_() timed out for thread \"%s\".",
                            name.getText());
    } else if (joined.getCode() != QvThreadError::eNotRunning) {
        return joined;
    }

    const int32 state = _getRunState();
    if (state == kStateRunning) {
        _reportCallingContext();
    } else if (state == kStateCreated) {
        const QvString name = getName();
        QvDebug::logMessage(0, nullptr, nullptr, u"Thread \"%s\" being terminated was not started.", name.getText());
    }
    // Exit code -91 in every state reaching here; a created thread is marked ended the same way.
    const QvResult terminated = _terminateThread(kTerminatedExitCode);
    if (terminated.failed()) return QvResult::errorReturned(terminated, QV_LOCATION);

    // Released around the wait, so other calls on this thread object are not blocked for up to
    // terminateWaitMs.
    lock.unlock();
    QvResult ended = _waitForEnd(terminateWaitMs);
    lock.lock();
    if (ended.failed()) return QvResult::errorReturned(ended, QV_LOCATION);
    return ended;
}

QvResult QvThread::terminate(QvMutexLock* lock, int32 exitCode)
{
    if (!_handle) return QvResult::errorReturned(QvError::eBadHandle, QV_LOCATION);
    if (_getRunState() == kStateRunning) {
        _reportCallingContext();
    } else {
        const QvString name = getName();
        QvDebug::logMessage(0, nullptr, nullptr, u"Thread \"%s\" is being terminated, but has not been started.",
                            name.getText());
    }
    const QvResult terminated = _terminateThread(exitCode);
    if (terminated.failed()) return QvResult::errorReturned(terminated, QV_LOCATION);

    // The caller's lock is taken again before any return, so it is held on every path after
    // termination.
    if (lock != nullptr) lock->unlock();
    const platform::sync::WaitResult ended = platform::sync::waitForSingleObject(*_handle, kTerminatedThreadWaitMs);
    if (lock != nullptr) lock->lock();
    // A time-out answers eTimeout and any other unsignalled answer eWaitFailed, both after an
    // assertion.
    if (ended.code != platform::sync::kWaitObject0) {
        QvDebug::logAssertionFormat(u"Waiting on terminated thread failed", location(QV_LOCATION).getText());
        return QvResult::errorReturned(
            ended.code == platform::sync::kWaitTimeout ? QvError::eTimeout : QvThreadError::eWaitFailed, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvThread::_terminateThread(int32 exitCode)
{
    // Read before terminating, since afterwards the handle reads as ended.
    const bool wasRunning = _getRunState() == kStateRunning;
    const uint32 error = osThread(_handle).terminate(static_cast<uint32>(exitCode));
    // A platform error becomes the Win32 error result of "TerminateThread", answered without a
    // location.
    if (error != platform::sync::kErrorSuccess) {
        return QvResult::fromWin32Error(u"TerminateThread", static_cast<int32>(error));
    }
    // Only a thread whose body may still be running gets this level-6 warning.
    if (wasRunning) {
        const QvString name = getName();
        QvDebug::logMessage(6, nullptr, nullptr,
                            u"Thread %d \"%s\" cannot be stopped safely: it is marked ended with exit code %d and "
                            u"runs on detached.",
                            getThreadId(), name.getText(), exitCode);
    }
    return QvResult(QvError::eNoError);
}

void QvThread::_reportCallingContext()
{
    QvDebug::logMessage(6, nullptr, nullptr, u"Calling thread context:");
    QvDebug::reportCallStack();
}

QvResult QvThread::isRunning()
{
    // An undeterminable state is an error rather than eNo, so callers can tell it from a finished
    // thread.
    switch (_getRunState()) {
    case kStateRunning: return QvResult(QvStatus::eYes);
    case kStateCreated:
    case kStateFinished: return QvResult(QvStatus::eNo);
    default: return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
    }
}

QvResult QvThread::isValid()
{
    // Both the handle and the interrupt event's creation status must hold.
    const bool valid = _handle && _control->interruptEvent.getCreationStatus().getCode() == QvError::eNoError;
    return QvResult(valid ? QvStatus::eYes : QvStatus::eNo);
}

QvResult QvThread::getResult() const
{
    std::lock_guard guard(_control->lock);
    return _control->result;
}

QvResult QvThread::setPriority(int32 priority)
{
    // Indexed by the priority argument; example: priority 4 maps to kPriorityAboveNormal.
    static constexpr int32 kWin32Priorities[] = {
        platform::thread::kPriorityIdle,         platform::thread::kPriorityLowest,
        platform::thread::kPriorityBelowNormal,  platform::thread::kPriorityNormal,
        platform::thread::kPriorityAboveNormal,  platform::thread::kPriorityHighest,
        platform::thread::kPriorityTimeCritical,
    };
    // Validity is checked before the range, so an invalid thread answers eBadHandle even for an
    // out-of-range priority.
    if (isValid().getCode() != QvStatus::eYes) {
        return QvResult(static_cast<int8>(2), QvError::eBadHandle, u"Invalid thread handle!");
    }
    if (priority < 0 || priority > 6) {
        return QvResult(static_cast<int8>(3), QvError::eBadParameter,
                        u"Invalid priority passed to QvThread::setPriority!");
    }
    const uint32 error = osThread(_handle).setPriority(kWin32Priorities[priority]);
    if (error != platform::sync::kErrorSuccess) {
        return QvResult::fromWin32Error(u"::SetThreadPriority( _handle, nPriority )", static_cast<int32>(error));
    }
    return QvResult(QvError::eNoError);
}

QvResult QvThread::requestStop()
{
    // A stop requested before start() makes the procedure return eCanceled without running the
    // body; being manual-reset, the event stays set for every later check and wait.
    return _control->stopEvent.set();
}

bool QvThread::isStopRequested()
{
    return _control->stopEvent.isSet().getCode() == QvStatus::eYes;
}

QvResult QvThread::waitForStop(uint32 ms)
{
    return _control->stopEvent.wait(ms);
}

// By default nothing runs after the body.
void QvThread::_onExit() {}

QvResult QvThread::sleep(uint32 ms)
{
    // Blocks the calling thread; kInfinite is not special here and sleeps about 49.7 days.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return QvResult(QvError::eNoError);
}

QvResult QvThread::getCurrentThreadId(uint32* id)
{
    // Null is refused before any write.
    if (id == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    *id = platform::thread::currentThreadId();
    return QvResult(QvError::eNoError);
}

// The COM mode is ignored, as is the one of _comUninit.
void QvThread::_comInit(int32) {}

void QvThread::_comUninit(int32) {}
