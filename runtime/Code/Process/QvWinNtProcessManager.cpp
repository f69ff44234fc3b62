/*
 * Implements the system-dependent parts of the process manager: the current environment, the
 * cached object of the current process, session ids, and the LocalSystem and administrator checks
 * made through a process token. It also picks the QvProcessCreator for a launch: the
 * logged-on-user creator when this process runs as LocalSystem, the plain creator otherwise, and
 * the session creator for any other session. The constructor records the process id and, when it
 * can be read, the session id; _currentSessionId reads the session again when that id was not
 * stored.
 */
#include "runtime/Code/Process/QvWinNtProcessManager.h"

#include <new>

#include "platform/process/EnvironmentStrings.h"
#include "platform/process/ProcessEntry.h"
#include "platform/security/SecurityCodes.h"
#include "platform/security/TokenAccess.h"
#include "runtime/Code/Process/QvCurrentProcess.h"
#include "runtime/Code/Process/QvLoggedOnUserProcessCreator.h"
#include "runtime/Code/Process/QvPlainProcessCreator.h"
#include "runtime/Code/Process/QvProcessEnvironment.h"
#include "runtime/Code/Process/QvSessionProcessCreator.h"
#include "runtime/Code/Security/QvWindowsSecurity.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace security = platform::security;

namespace {

// OpenProcessToken with TOKEN_QUERY on a process handle.
QvResult openTokenOf(const platform::process::ProcessHandle& process, QvWindowsSecurity::Token& token,
                     const char* file, int32 line, const char* function)
{
    security::OpenedToken opened;
    // The error starts as invalid-handle, so an invalid process handle, which skips the token
    // call, still fails with a Win32 result.
    opened.error = security::kErrorInvalidHandle;
    if (process.valid()) opened = security::openProcessToken(process.processId());
    if (opened.error != security::kErrorSuccess) {
        // The caller's location is passed in, so the error line names the caller rather than this
        // helper.
        return QvResult::errorReturned(QvResult::fromWin32Error(u"OpenProcessToken", static_cast<int32>(opened.error)),
                                       file, line, function);
    }
    token = std::move(opened.token);
    return QvResult(QvError::eNoError);
}

} // namespace

QvWinNtProcessManager::QvWinNtProcessManager() : _currentProcessId(platform::process::currentProcessId())
{
    uint32 sessionId = 0;
    // On failure _sessionId keeps its initial value, and _currentSessionId reads the session again
    // whenever that value is negative.
    if (QvWindowsSecurity::getSessionIdOfProcess(_currentProcessId, &sessionId).succeeded()) _sessionId = sessionId;
}

QvResult QvWinNtProcessManager::getCurrentEnvironment(std::shared_ptr<QvProcessEnvironment>& environment)
{
    std::shared_ptr<QvProcessEnvironment> read;
    try {
        read = std::make_shared<QvProcessEnvironment>();
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    for (const std::u16string& entry : platform::process::currentEnvironmentStrings()) {
        // Entries that start with "=" are skipped; an empty entry still goes to addFromString.
        if (!entry.empty() && entry.front() == u'=') continue;
        const QvResult added = read->addFromString(entry.c_str());
        // The first refused entry ends the reading, and the caller's environment is left
        // unchanged.
        if (added.failed()) return QvResult::errorReturned(added, QV_LOCATION);
    }
    environment = std::move(read);
    return QvResult(QvError::eNoError);
}

QvResult QvWinNtProcessManager::getCurrentProcess(ProcessPointer& process)
{
    // Any thread may ask: the cache is locked.
    std::lock_guard guard(_currentProcessLock);
    // Only a weak pointer is cached, so the object lives while callers hold it and is built again
    // after the last one lets go. The lock keeps two threads from building two objects.
    ProcessPointer cached = _currentProcess.lock();
    if (!cached) {
        const QvResult made = createCurrentProcessObject(cached);
        if (made.failed()) return QvResult::errorReturned(made, QV_LOCATION);
        _currentProcess = cached;
    }
    process = std::move(cached);
    return QvResult(QvError::eNoError);
}

QvResult QvWinNtProcessManager::isInCurrentSession(uint32 processId)
{
    uint32 sessionId = 0;
    const QvResult read = getSessionIdOfProcess(processId, sessionId);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    uint32 currentSessionId = 0;
    const QvResult current = _currentSessionId(currentSessionId);
    if (current.failed()) return QvResult::errorReturned(current, QV_LOCATION);
    return QvResult(sessionId == currentSessionId ? QvStatus::eYes : QvStatus::eNo);
}

QvResult QvWinNtProcessManager::createCurrentProcessObject(ProcessPointer& process)
{
    // The process object holds a shared pointer to the manager. lock() answers empty when no
    // shared_ptr owns the manager, which gives ePreconditionFailed.
    auto self = std::static_pointer_cast<QvWinProcessManager>(weak_from_this().lock());
    if (!self) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    try {
        process = std::make_shared<QvCurrentProcess>(_currentProcessId, std::move(self));
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvWinNtProcessManager::getSessionIdOfProcess(uint32 processId, uint32& sessionId)
{
    const QvResult read = QvWindowsSecurity::getSessionIdOfProcess(processId, &sessionId);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    return read;
}

QvResult QvWinNtProcessManager::isLocalSystemProcess(const ProcessHandle& process)
{
    QvWindowsSecurity::Token token;
    const QvResult opened = openTokenOf(process, token, QV_LOCATION);
    if (opened.failed()) return opened;
    const QvResult answer = QvWindowsSecurity::isLocalSystemToken(token);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult QvWinNtProcessManager::isAdminProcess(const ProcessHandle& process)
{
    QvWindowsSecurity::Token token;
    const QvResult opened = openTokenOf(process, token, QV_LOCATION);
    if (opened.failed()) return opened;
    const QvResult status = QvWindowsSecurity::getAdminStatus(token);
    // These three admin-group statuses are answered as eNo rather than passed on as failures.
    switch (status.getCode()) {
    case QvWindowsSecurityError::eDenyOnly:
    case QvWindowsSecurityError::eDisabled:
    case QvWindowsSecurityError::eRestricted:
        return QvResult(QvStatus::eNo);
    default:
        break;
    }
    // Any other failure is passed on; success codes such as eYes and eNo go back unchanged.
    if (status.failed()) return QvResult::errorReturned(status, QV_LOCATION);
    return status;
}

QvResult QvWinNtProcessManager::chooseCreatorForCurrentSession(std::unique_ptr<QvProcessCreator>& creator)
{
    const QvResult localSystem = isCurrentProcessLocalSystem();
    if (localSystem.failed()) return QvResult::errorReturned(localSystem, QV_LOCATION);
    try {
        // A LocalSystem process launches as the logged-on user, and any other process launches as
        // itself.
        if (localSystem.getCode() == QvStatus::eYes) {
            creator = std::make_unique<QvLoggedOnUserProcessCreator>();
        } else {
            creator = std::make_unique<QvPlainProcessCreator>();
        }
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvWinNtProcessManager::chooseCreatorForSession(std::unique_ptr<QvProcessCreator>& creator, uint32 sessionId,
                                                        bool asUser)
{
    uint32 currentSessionId = 0;
    // The session is read again here rather than taken from the cached _sessionId.
    const QvResult current = getSessionIdOfProcess(_currentProcessId, currentSessionId);
    if (current.failed()) return QvResult::errorReturned(current, QV_LOCATION);
    try {
        // The current session needs no session creator: asUser picks the logged-on-user creator,
        // and otherwise the plain creator is used.
        if (sessionId == currentSessionId) {
            if (asUser) {
                creator = std::make_unique<QvLoggedOnUserProcessCreator>();
            } else {
                creator = std::make_unique<QvPlainProcessCreator>();
            }
            return QvResult(QvError::eNoError);
        }
        creator = std::make_unique<QvSessionProcessCreator>(sessionId, asUser);
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    // Only a warning: the session creator is still returned. A failed LocalSystem check also
    // counts as not eYes, so it logs the warning as well.
    if (isCurrentProcessLocalSystem().getCode() != QvStatus::eYes) {
        QvDebug::logMessage(2, u"QvWinNtProcessManager::chooseCreatorForSession", nullptr,
                            u"trying to launch process in another session from a non-system account.");
    }
    return QvResult(QvError::eNoError);
}

QvResult QvWinNtProcessManager::_currentSessionId(uint32& sessionId)
{
    // A non-negative id cached by the constructor is used; otherwise the id is read on every call
    // and never stored.
    if (_sessionId >= 0) {
        sessionId = static_cast<uint32>(_sessionId);
        return QvResult(QvError::eNoError);
    }
    const QvResult read = getSessionIdOfProcess(_currentProcessId, sessionId);
    if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
    return read;
}
