#pragma once
// Tokens, SIDs, privileges, sessions and impersonation: finding the token of
// the interactively logged-on user, so that a process running as LocalSystem
// can act for that user.
//
// Here LocalSystem is the effective user 0, and so is membership of
// Administrators; there is one terminal session, this process's. No logged-on
// user's token can be obtained from a session, so a LocalSystem process finds
// no user to impersonate, and other processes never impersonate.
//
// Win32 failures are passed up as QvResult::fromWin32Error with the name of the
// failing call and an "Error returned" location line.

#include <functional>
#include <memory>
#include <string>

#include "runtime/Shared/Code/QvResult.h"

namespace platform::security {
class Token;
struct Sid;
} // namespace platform::security

class QvWindowsSecurity
{
public:
    QvWindowsSecurity() = delete;

    using Token = std::shared_ptr<platform::security::Token>;

    // Whose token impersonate looks for.
    static constexpr int32 kSourceThisSession = 0;
    static constexpr int32 kSourceConsoleSession = 1;
    static constexpr int32 kSourceThisSessionThenConsole = 2;

    // What enablePrivilege saves for restorePrivileges.
    struct PrivilegeState
    {
        std::u16string name;
        bool previouslyEnabled = false;
    };

    // The built-in Administrators group (S-1-5-32-544); ePreconditionFailed for
    // a null out argument.
    static QvResult createAdministratorsSid(platform::security::Sid* sid);
    // eYes when the token's user is LocalSystem, else eNo; the Win32 error
    // result of "GetTokenInformation" for a null token.
    static QvResult isLocalSystemToken(const Token& token);
    // Membership of Administrators: eYes (enabled), eDenyOnly, eDisabled,
    // eRestricted (enabled in a restricted token), eNo (absent); eBadParameter
    // for a null token.
    static QvResult getAdminStatus(const Token& token);
    // ProcessIdToSessionId. A null out argument is a contract violation.
    static QvResult getSessionIdOfProcess(uint32 processId, uint32* sessionId);
    // The console session, asked up to tries times with 500 ms sleeps after each
    // answer of "no console session". A null out argument is a contract violation.
    static bool getActiveConsoleSessionId(uint32* sessionId, int32 tries);
    // The calling thread's impersonation token, else the process token
    // (*isProcessToken true); ePreconditionFailed for a null token argument.
    static QvResult openThreadOrProcessToken(Token* token, bool* isProcessToken);
    // Enables one privilege, saving its previous state: failures of
    // "LookupPrivilegeValueW" (unknown name) and "AdjustTokenPrivileges" (not
    // held: ERROR_NOT_ALL_ASSIGNED).
    static QvResult enablePrivilege(const QvChar* name, const Token& token, PrivilegeState* previous);
    static QvResult restorePrivileges(const Token& token, const PrivilegeState& previous);
    // The user token of a session (needs SeTcbPrivilege, enabled on the way);
    // failure "WTSQueryUserToken" when there is none.
    static QvResult queryUserTokenForSession(uint32 sessionId, Token* token);
    // The logged-on user's token for this process's session, duplicated as an
    // impersonation or primary token; eSomeError (level 3) when none is found.
    static QvResult getLoggedOnUserToken_ThisWTSSession(bool queryOnly, bool impersonationToken, Token* token);
    // A process of the interactive user: this process when it does not run as
    // LocalSystem; false otherwise.
    static bool findShellProcess(uint32* processId);
    // True when the process runs as a real user account (not LocalSystem).
    static bool isLoggedOnUserProcess(uint32 processId, uint32 tokenAccess);
    // start: impersonates the logged-on user on the calling thread (eNoAccess
    // unless this process is LocalSystem; eNotFound "Unable to aquire user token
    // for impersonation" with the cause appended when no token is found;
    // eSomeError for the console source without a console session). Without
    // start: reverts to the process's own identity.
    static QvResult impersonate(bool start, int32 source);

    // --- For tests: replaces the sleep between console-session tries (empty:
    // the real sleep again).
    static void setSleepForTesting(std::function<void(uint32 ms)> sleep);
};
