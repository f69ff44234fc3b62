/*
 * Implements QvWinProcess, a process object built over a process handle and, for a launched child,
 * its primary-thread start gate. Session, LocalSystem, administrator and thread-count questions go
 * to the manager, which the object keeps alive through its shared pointer. Waits, termination and
 * exit codes act on the handle directly. resultOfWait turns a raw wait answer into a QvResult and
 * is also used by the manager's waits by id. The only state that changes after construction is the
 * suspended flag, and resume reads and writes it under the critical section.
 */
#include "runtime/Code/Process/QvWinProcess.h"

#include <climits>

#include "platform/process/ProcessErrors.h"
#include "runtime/Code/Process/QvProcessWaitObject.h"
#include "runtime/Code/Process/QvWinProcessManager.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"

namespace process = platform::process;

namespace {

// The exit code that the argument-free terminate passes on.
constexpr uint32 kDefaultExitCode = 0xFFFFFFFF;

// Wraps a Win32 error code as a QvResult that names the failing call and carries the caller's
// location.
QvResult win32Failure(const QvChar* call, uint32 error, const char* file, int32 line, const char* function)
{
    return QvResult::errorReturned(QvResult::fromWin32Error(call, static_cast<int32>(error)), file, line, function);
}

} // namespace

QvWinProcess::QvWinProcess(std::shared_ptr<QvWinProcessManager> manager, uint32 processId,
                           process::ProcessHandle handle, std::unique_ptr<process::StartGate> primaryThread,
                           bool suspended)
    : _creationStatus(QvError::eNoError),
      _manager(std::move(manager)),
      _processId(processId),
      _process(std::move(handle)),
      _primaryThread(std::move(primaryThread)),
      _suspended(suspended)
{
    // Ids must be nonzero and fit a signed 32-bit value, so 0x80000000 fails here. A failed check
    // does not throw: the object is still built, and the creator must read getCreationStatus
    // before handing it out.
    if (processId == 0 || processId > static_cast<uint32>(INT_MAX) || !_process.valid()) {
        _creationStatus = QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    }
}

QvWinProcess::~QvWinProcess() = default;

QvResult QvWinProcess::resultOfWait(const process::ProcessWaitResult& waited, const char* file, int32 line,
                                    const char* function)
{
    // Only these three wait codes are expected from a process-handle wait. Anything else, such as
    // an abandoned wait, becomes eUnexpected.
    switch (waited.waitCode) {
    case process::kWaitObject0:
        return QvResult(QvError::eNoError);
    case process::kWaitTimeout:
        return QvResult::errorReturned(QvError::eTimeout, file, line, function);
    case process::kWaitFailed:
        return win32Failure(u"WaitForSingleObject", waited.error, file, line, function);
    default:
        return QvResult::errorReturned(QvError::eUnexpected, file, line, function);
    }
}

QvResult QvWinProcess::resume()
{
    QvCriticalSectionLock lock(_section);
    // An opened process has no gate, so it answers eBadStatus just as a child that was never
    // created suspended does.
    if (!_suspended || !_primaryThread) return QvResult::errorReturned(QvError::eBadStatus, QV_LOCATION);
    // The flag is cleared before the thread call, so any later call answers eBadStatus, even when
    // this resume fails.
    _suspended = false;
    uint32 previousCount = 0;
    const uint32 error = _primaryThread->resume(previousCount);
    if (error != process::kErrorSuccess) return win32Failure(u"ResumeThread", error, QV_LOCATION);
    // previousCount is the suspend count before the resume. A count of 1 means the count is now
    // zero and the child runs. A count of 0 means the thread was not suspended. A higher count
    // means it is still suspended, which is reported as eUnexpected.
    if (previousCount == 1) return QvResult(QvError::eNoError);
    if (previousCount == 0) return QvResult::errorReturned(QvError::eBadStatus, QV_LOCATION);
    return QvResult::errorReturned(QvError::eUnexpected, QV_LOCATION);
}

QvResult QvWinProcess::getSessionId(uint32& sessionId)
{
    const QvResult read = _manager->getSessionIdOfProcess(_processId, sessionId);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    return read;
}

QvResult QvWinProcess::isInCurrentSession()
{
    const QvResult answer = _manager->isInCurrentSession(_processId);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult QvWinProcess::isLocalSystem()
{
    const QvResult answer = _manager->isLocalSystemProcess(_process);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult QvWinProcess::isAdmin()
{
    const QvResult answer = _manager->isAdminProcess(_process);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult QvWinProcess::getWaitObject(std::shared_ptr<QvSync>& waitObject)
{
    std::shared_ptr<QvProcessWaitObject> created;
    // Each call makes a new wait object over the same handle. waitObject is left untouched on
    // failure.
    const QvResult made = QvProcessWaitObject::create(_process, created);
    if (made.failed()) return QvResult::errorReturned(made, QV_LOCATION);
    waitObject = std::move(created);
    return QvResult(QvError::eNoError);
}

QvResult QvWinProcess::wait(uint32 milliseconds)
{
    return resultOfWait(_process.wait(milliseconds), QV_LOCATION);
}

QvResult QvWinProcess::terminate(uint32 exitCode)
{
    // The duplicate that TerminateProcess needs; it goes with this scope.
    const process::ProcessHandle duplicate = _process;
    const uint32 error = duplicate.terminate(exitCode);
    if (error != process::kErrorSuccess) return win32Failure(u"TerminateProcess", error, QV_LOCATION);
    // The wait is unlimited, so success means the process has really ended before this returns,
    // not just that termination was requested.
    const QvResult waited = wait(process::kInfinite);
    if (waited.failed()) return QvResult::errorReturned(waited, QV_LOCATION);
    return waited;
}

QvResult QvWinProcess::terminate()
{
    const QvResult terminated = terminate(kDefaultExitCode);
    if (terminated.failed()) return QvResult::errorReturned(terminated, QV_LOCATION);
    return terminated;
}

QvResult QvWinProcess::getExitCode(uint32& exitCode)
{
    uint32 code = 0;
    const uint32 error = _process.getExitCode(code);
    if (error != process::kErrorSuccess) return win32Failure(u"GetExitCodeProcess", error, QV_LOCATION);
    // A process whose real exit code equals the still-active value cannot be told apart from a
    // running one here. exitCode is written only on success.
    if (code == process::kStillActive) return QvResult::errorReturned(QvProcessError::eStillRunning, QV_LOCATION);
    exitCode = code;
    return QvResult(QvError::eNoError);
}

QvResult QvWinProcess::getThreadCount(uint32& count)
{
    const QvResult counted = _manager->getThreadCount(_processId, count);
    if (counted.failed()) return QvResult::errorReturned(counted, QV_LOCATION);
    return counted;
}
