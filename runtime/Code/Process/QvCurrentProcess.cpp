/*
 * Answers process questions for this process by passing them to the shared Win32 process manager.
 * The session id and thread count are read through the manager. The local-system and admin checks
 * first open a handle on this process's id and hand that handle to the manager. Operations that
 * only fit another process fail with eCurrentProcess, and terminating with a code fails with
 * eNotImplemented. isInCurrentSession answers eYes without asking anything.
 */
#include "runtime/Code/Process/QvCurrentProcess.h"

#include "platform/process/ProcessErrors.h"
#include "runtime/Code/Process/QvWinProcessManager.h"

namespace process = platform::process;

QvCurrentProcess::QvCurrentProcess(uint32 processId, std::shared_ptr<QvWinProcessManager> manager)
    : _processId(processId), _manager(std::move(manager))
{
}

QvResult QvCurrentProcess::resume()
{
    return QvResult::errorReturned(QvProcessError::eCurrentProcess, QV_LOCATION);
}

QvResult QvCurrentProcess::getSessionId(uint32& sessionId)
{
    // A failure is wrapped with this location; success goes back exactly as the manager gave it.
    const QvResult read = _manager->getSessionIdOfProcess(_processId, sessionId);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    return read;
}

QvResult QvCurrentProcess::isInCurrentSession()
{
    return QvResult(QvStatus::eYes);
}

QvResult QvCurrentProcess::isLocalSystem()
{
    process::ProcessHandle self;
    // The handle lives only for this call; a failure to open it is answered before the manager is
    // asked.
    const QvResult opened = _openSelf(self, _processId);
    if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    // The manager's eYes or eNo goes back as it came; only a failure is wrapped.
    const QvResult answer = _manager->isLocalSystemProcess(self);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult QvCurrentProcess::isAdmin()
{
    process::ProcessHandle self;
    const QvResult opened = _openSelf(self, _processId);
    if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    const QvResult answer = _manager->isAdminProcess(self);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult QvCurrentProcess::getWaitObject(std::shared_ptr<QvSync>& /*waitObject*/)
{
    return QvResult::errorReturned(QvProcessError::eCurrentProcess, QV_LOCATION);
}

QvResult QvCurrentProcess::wait(uint32 /*milliseconds*/)
{
    return QvResult::errorReturned(QvProcessError::eCurrentProcess, QV_LOCATION);
}

QvResult QvCurrentProcess::terminate(uint32 /*exitCode*/)
{
    return QvResult::errorReturned(QvError::eNotImplemented, QV_LOCATION);
}

QvResult QvCurrentProcess::terminate()
{
    return QvResult::errorReturned(QvProcessError::eCurrentProcess, QV_LOCATION);
}

QvResult QvCurrentProcess::getExitCode(uint32& /*exitCode*/)
{
    return QvResult::errorReturned(QvProcessError::eCurrentProcess, QV_LOCATION);
}

QvResult QvCurrentProcess::getThreadCount(uint32& count)
{
    // The count is read through the manager rather than by this object's id.
    const QvResult counted = _manager->getCurrentProcessThreadCount(count);
    if (counted.failed()) return QvResult::errorReturned(counted, QV_LOCATION);
    return counted;
}

QvResult QvCurrentProcess::_openSelf(process::ProcessHandle& handle, uint32 processId)
{
    // Any nonzero platform error becomes the Win32 error result of "OpenProcess" carrying that
    // code.
    const uint32 error = process::openProcess(processId, handle);
    if (error != process::kErrorSuccess) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"OpenProcess", static_cast<int32>(error)),
                                       QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}
