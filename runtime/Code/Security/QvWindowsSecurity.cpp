/*
 * Reads tokens for LocalSystem identity and Administrators membership, adjusts privileges, finds
 * session ids and impersonates the logged-on user. impersonate requires a LocalSystem process
 * token. It gets a user token through getLoggedOnUserToken_ThisWTSSession (session query, then
 * findShellProcess) or through queryUserTokenForSession on the console session, and impersonates
 * it on the calling thread. queryUserTokenForSession enables SeTcbPrivilege on the caller's own
 * token around the session query. The only shared state is the sleep used between console-session
 * retries, swapped by setSleepForTesting under a mutex.
 */
#include "runtime/Code/Security/QvWindowsSecurity.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/process/ProcessEntry.h"
#include "platform/security/AccountLookup.h"
#include "platform/security/SecurityCodes.h"
#include "platform/security/Sessions.h"
#include "platform/security/Sid.h"
#include "platform/security/Token.h"
#include "platform/security/TokenAccess.h"
#include "runtime/Shared/Debugging/QvContract.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

namespace security = platform::security;

constexpr uint32 kConsoleRetrySleepMs = 500;
constexpr int32 kConsoleSessionTries = 5;

// Test-replaceable sleep; an empty function means the real sleep.
struct SleepSeam
{
    std::mutex lock;
    std::function<void(uint32)> sleep;
};

SleepSeam& sleepSeam()
{
    // A function-local static, built on first use, so sleepMs and setSleepForTesting never see it
    // unconstructed.
    static SleepSeam seam;
    return seam;
}

void sleepMs(uint32 ms)
{
    // Copied under the lock and called outside it, so a long sleep never blocks
    // setSleepForTesting, and a test callback may itself call setSleepForTesting without
    // deadlocking.
    std::function<void(uint32)> sleep;
    {
        std::lock_guard guard(sleepSeam().lock);
        sleep = sleepSeam().sleep;
    }
    if (sleep) {
        sleep(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// The measured count includes the terminator, hence setLength(units - 1); a failed buffer returns
// an empty string.
QvString widen(const std::string& utf8)
{
    QvString wide;
    const int32 units = QvTextConversion::utf8ToUTF16(nullptr, utf8.c_str(), 0, true);
    QvChar* buffer = wide.getWritableBuffer(static_cast<uint32>(units));
    if (buffer == nullptr) return wide;
    QvTextConversion::utf8ToUTF16(buffer, utf8.c_str(), units, true);
    wide.setLength(units - 1);
    return wide;
}

QvResult win32Failure(const QvChar* call, uint32 error, const char* file, int32 line, const char* function)
{
    return QvResult::errorReturned(QvResult::fromWin32Error(call, static_cast<int32>(error)), file, line, function);
}

} // namespace

QvResult QvWindowsSecurity::createAdministratorsSid(security::Sid* sid)
{
    if (sid == nullptr) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    *sid = security::administratorsSid();
    return QvResult(QvError::eNoError);
}

QvResult QvWindowsSecurity::isLocalSystemToken(const Token& token)
{
    // A null token is reported as an invalid-handle failure of GetTokenInformation rather than as
    // eNo.
    if (!token) return win32Failure(u"GetTokenInformation", security::kErrorInvalidHandle, QV_LOCATION);
    return QvResult(token->user() == security::localSystemSid() ? QvStatus::eYes : QvStatus::eNo);
}

QvResult QvWindowsSecurity::getAdminStatus(const Token& token)
{
    if (!token) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    const security::Sid administrators = security::administratorsSid();
    int32 status = QvStatus::eNo;
    // Only the first group carrying the Administrators SID decides; its attributes are tested in
    // the order enabled, deny-only, and otherwise disabled.
    for (const security::TokenGroup& group : token->groups()) {
        if (group.sid != administrators) continue;
        if (group.attributes & security::kGroupEnabled) {
            status = QvStatus::eYes;
        } else if (group.attributes & security::kGroupUseForDenyOnly) {
            status = QvWindowsSecurityError::eDenyOnly;
        } else {
            status = QvWindowsSecurityError::eDisabled;
        }
        break;
    }
    // Only an enabled membership is downgraded: an enabled group in a restricted token gives
    // eRestricted, while deny-only stays eDenyOnly.
    if (status == QvStatus::eYes && token->isRestricted()) status = QvWindowsSecurityError::eRestricted;
    return QvResult(status);
}

QvResult QvWindowsSecurity::getSessionIdOfProcess(uint32 processId, uint32* sessionId)
{
    QV_CONTRACT(sessionId != nullptr);
    const uint32 error = security::processIdToSessionId(processId, *sessionId);
    if (error != security::kErrorSuccess) return win32Failure(u"ProcessIdToSessionId", error, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

bool QvWindowsSecurity::getActiveConsoleSessionId(uint32* sessionId, int32 tries)
{
    QV_CONTRACT(sessionId != nullptr);
    // With tries of 0 or less this returns false at once; otherwise it sleeps after every miss,
    // including the last, so five misses cost five 500 ms sleeps.
    for (int32 attempt = 0; attempt < tries; ++attempt) {
        const uint32 session = security::activeConsoleSessionId();
        if (session != security::kNoConsoleSession) {
            *sessionId = session;
            return true;
        }
        sleepMs(kConsoleRetrySleepMs);
    }
    return false;
}

QvResult QvWindowsSecurity::openThreadOrProcessToken(Token* token, bool* isProcessToken)
{
    if (token == nullptr) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    security::OpenedToken opened = security::openThreadToken();
    bool fromProcess = false;
    // kErrorNoToken means the thread has no token of its own, the one case that falls back to the
    // process token; any other thread-token error is returned.
    if (opened.error == security::kErrorNoToken) {
        opened = security::openProcessToken();
        fromProcess = true;
        if (opened.error != security::kErrorSuccess) {
            return win32Failure(u"OpenProcessToken", opened.error, QV_LOCATION);
        }
    } else if (opened.error != security::kErrorSuccess) {
        return win32Failure(u"OpenThreadToken", opened.error, QV_LOCATION);
    }
    *token = std::move(opened.token);
    // isProcessToken may be null when the caller does not care which token was opened.
    if (isProcessToken != nullptr) *isProcessToken = fromProcess;
    return QvResult(QvError::eNoError);
}

QvResult QvWindowsSecurity::enablePrivilege(const QvChar* name, const Token& token, PrivilegeState* previous)
{
    if (name == nullptr) return win32Failure(u"LookupPrivilegeValueW", security::kErrorInvalidParameter, QV_LOCATION);
    if (!token) return win32Failure(u"AdjustTokenPrivileges", security::kErrorInvalidHandle, QV_LOCATION);
    bool wasEnabled = false;
    const uint32 error = token->adjustPrivilege(name, true, &wasEnabled);
    // An unknown privilege name is reported under LookupPrivilegeValueW and other errors under
    // AdjustTokenPrivileges, so callers can tell a bad name from a privilege not held.
    if (error == security::kErrorNoSuchPrivilege) return win32Failure(u"LookupPrivilegeValueW", error, QV_LOCATION);
    if (error != security::kErrorSuccess) return win32Failure(u"AdjustTokenPrivileges", error, QV_LOCATION);
    // Written only on success, so a failed call leaves the caller's saved state untouched.
    if (previous != nullptr) *previous = PrivilegeState{name, wasEnabled};
    return QvResult(QvError::eNoError);
}

QvResult QvWindowsSecurity::restorePrivileges(const Token& token, const PrivilegeState& previous)
{
    if (!token) return win32Failure(u"AdjustTokenPrivileges", security::kErrorInvalidHandle, QV_LOCATION);
    // Puts the privilege back to its saved state, which disables it again when it was disabled
    // before enablePrivilege.
    const uint32 error = token->adjustPrivilege(previous.name, previous.previouslyEnabled);
    if (error != security::kErrorSuccess) return win32Failure(u"AdjustTokenPrivileges", error, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvWindowsSecurity::queryUserTokenForSession(uint32 sessionId, Token* token)
{
    if (token == nullptr) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    Token own;
    bool isProcessToken = false;
    PrivilegeState previous;
    // Failing to open a token of its own is not fatal: the session query is then tried without
    // enabling SeTcbPrivilege.
    const bool opened = openThreadOrProcessToken(&own, &isProcessToken).succeeded();
    if (opened) {
        const QvResult enabled = enablePrivilege(u"SeTcbPrivilege", own, &previous);
        // A privilege that cannot be enabled stops the call before the session query.
        if (enabled.failed()) return QvResult::errorReturned(enabled, QV_LOCATION);
    }
    security::OpenedToken user = security::queryUserToken(sessionId);
    if (user.error != security::kErrorSuccess) return win32Failure(u"WTSQueryUserToken", user.error, QV_LOCATION);
    // The process token keeps the privilege: other threads may rely on it.
    if (opened && !isProcessToken) restorePrivileges(own, previous);
    *token = std::move(user.token);
    return QvResult(QvError::eNoError);
}

QvResult QvWindowsSecurity::getLoggedOnUserToken_ThisWTSSession(bool /*queryOnly*/, bool impersonationToken,
                                                                 Token* token)
{
    if (token == nullptr) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    Token source;
    uint32 sessionId = 0;
    // A failed session lookup is only logged; the shell-process fallback below still runs.
    const QvResult session = getSessionIdOfProcess(platform::process::currentProcessId(), &sessionId);
    if (session.failed()) {
        session.logDebug();
    } else {
        const QvResult queried = queryUserTokenForSession(sessionId, &source);
        if (queried.failed()) queried.logDebug(u"%s", u"QvWindowsSecurity::getLoggedOnUserToken_ThisWTSSession()");
    }

    // Reached when no session token was obtained; findShellProcess names this process only when it
    // is not LocalSystem.
    if (!source) {
        uint32 processId = 0;
        if (findShellProcess(&processId)) {
            security::OpenedToken opened = security::openProcessToken(processId);
            // An invalid-parameter error is reported as a failure to open the process, and any
            // other error as a failure of OpenProcessToken.
            if (opened.error == security::kErrorInvalidParameter) {
                QvResult failure = win32Failure(u"OpenProcess", opened.error, QV_LOCATION);
                failure.appendMessage(u"Failed to open process id %u", processId);
                return failure;
            }
            if (opened.error != security::kErrorSuccess) {
                QvResult failure = win32Failure(u"OpenProcessToken", opened.error, QV_LOCATION);
                failure.appendMessage(u"Failed to open process token for process id %u", processId);
                return failure;
            }
            source = std::move(opened.token);
        }
    }
    if (!source) {
        QvResult none = QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
        none.raiseLevel(3);
        return none;
    }
    // Access rights are not modelled: a query-only duplicate is a full one.
    *token = source->duplicate(impersonationToken ? security::TokenType::eImpersonation
                                                  : security::TokenType::ePrimary);
    return QvResult(QvError::eNoError);
}

bool QvWindowsSecurity::findShellProcess(uint32* processId)
{
    if (processId == nullptr) return false;
    // No desktop shell or window station here: only this process can stand for
    // the interactive user, and only when it is not LocalSystem.
    if (isLocalSystemToken(security::openProcessToken().token).getCode() != QvStatus::eNo) return false;
    *processId = platform::process::currentProcessId();
    // Reached only on a definite eNo: both a LocalSystem answer and the failure for a null process
    // token return false above.
    return true;
}

bool QvWindowsSecurity::isLoggedOnUserProcess(uint32 processId, uint32 /*tokenAccess*/)
{
    // The tokenAccess argument is ignored; every failure below is logged at level 0 and gives
    // false.
    security::OpenedToken opened = security::openProcessToken(processId);
    if (opened.error == security::kErrorInvalidParameter) {
        QvDebug::logMessage(0, nullptr, nullptr, u"::OpenProcess(%d) failed, last error = %d", processId,
                            opened.error);
        return false;
    }
    if (opened.error != security::kErrorSuccess) {
        QvDebug::logMessage(0, nullptr, nullptr, u"::OpenProcessToken() failed, process id = %d, last error = %d",
                            processId, opened.error);
        return false;
    }
    // A LocalSystem token is never taken as a logged-on user.
    if (isLocalSystemToken(opened.token).getCode() == QvStatus::eYes) return false;

    const security::AccountLookup account = security::lookupAccountSid(opened.token->user());
    if (account.error != security::kErrorSuccess) {
        QvDebug::logMessage(0, nullptr, nullptr, u"::LookupAccountSid() failed, process id = %d, last error = %d",
                            processId, account.error);
        return false;
    }
    // Only a SID whose use is a user account passes; any other use gives false.
    if (account.use != security::SidUse::eUser) return false;

    const QvString accountName = widen(account.name);
    const QvString domainName = widen(account.domain);
    QvDebug::logMessage(4, nullptr, nullptr, u"\t\t account name = %s, domain name = %s", accountName.getText(),
                        domainName.getText());
    // The process entry only feeds the log line; a missing entry logs an empty name and still
    // returns true.
    const auto entry = platform::process::readProcessEntry(processId);
    const QvString processName = widen(entry ? entry->name : std::string());
    QvDebug::logMessage(4, nullptr, nullptr, u"Logged on user process found: process id = %d, process name = %s",
                        processId, processName.getText());
    return true;
}

QvResult QvWindowsSecurity::impersonate(bool start, int32 source)
{
    if (!start) {
        // Reverting is unconditional and always reports eNoError.
        security::revertToSelf();
        return QvResult(QvError::eNoError);
    }
    // Any answer but eYes, including a failure for a null process token, gives eNoAccess.
    if (isLocalSystemToken(security::openProcessToken().token).getCode() != QvStatus::eYes) {
        return QvResult::errorReturned(QvError::eNoAccess, QV_LOCATION);
    }

    Token token;
    QvResult lookup(QvError::eNoError);
    // kSourceThisSessionThenConsole tries this session first; the console path below runs only
    // when that left token null, and its result replaces lookup.
    if (source == kSourceThisSession || source == kSourceThisSessionThenConsole) {
        lookup = getLoggedOnUserToken_ThisWTSSession(false, true, &token);
    }
    if (source == kSourceConsoleSession || (source == kSourceThisSessionThenConsole && !token)) {
        uint32 consoleSession = 0;
        if (getActiveConsoleSessionId(&consoleSession, kConsoleSessionTries)) {
            lookup = queryUserTokenForSession(consoleSession, &token);
        } else if (source == kSourceConsoleSession) {
            return QvResult::errorReturned(QvError::eSomeError, QV_LOCATION);
        }
    }
    // Also reached for a source value outside the three constants: neither lookup runs, lookup
    // stays eNoError and nothing is appended.
    if (!token) {
        QvResult notFound =
            QvResult::makeError(QvError::eNotFound, u"Unable to aquire user token for impersonation", QV_LOCATION);
        if (lookup.failed()) QvResult::appendResult(notFound, lookup, QV_LOCATION);
        return notFound;
    }
    const uint32 error = security::impersonateLoggedOnUser(token);
    if (error != security::kErrorSuccess) return win32Failure(u"ImpersonateLoggedOnUser()", error, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

void QvWindowsSecurity::setSleepForTesting(std::function<void(uint32 ms)> sleep)
{
    // An empty function restores the real sleep; sleepMs reads the seam under the same lock.
    std::lock_guard guard(sleepSeam().lock);
    sleepSeam().sleep = std::move(sleep);
}
