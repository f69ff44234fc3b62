#pragma once
// Opening tokens and impersonating (OpenProcessToken, OpenThreadToken,
// WTSQueryUserToken, ImpersonateLoggedOnUser, RevertToSelf).
//
// Impersonation is a per-thread record only: the thread's token becomes the
// impersonated one, but its Linux identity does not change (switching the
// identity of one thread is not safe here). No logged-on user's token can be
// obtained (queryUserToken always fails), so in practice nothing impersonates.

#include "platform/security/Token.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::security {

struct OpenedToken
{
    std::shared_ptr<Token> token;
    uint32_t error = 0;   // kErrorSuccess with a token, else no token
};

// The calling process's token (one shared token, made on first use from the
// effective uid, gid and supplementary groups). Never fails.
OpenedToken openProcessToken();

// The token of a process by id, from /proc/<pid>/status; the calling process
// gets its own token. kErrorInvalidParameter when there is no such process,
// kErrorAccessDenied for another user's process unless the caller is
// LocalSystem.
OpenedToken openProcessToken(uint32_t processId);

// The calling thread's impersonation token; kErrorNoToken when it does not
// impersonate.
OpenedToken openThreadToken();

// WTSQueryUserToken: kErrorPrivilegeNotHeld unless the process is LocalSystem,
// else kErrorNoToken: no logged-on user's token is available here.
OpenedToken queryUserToken(uint32_t sessionId);

// ImpersonateLoggedOnUser on the calling thread; kErrorInvalidHandle for a
// null token.
uint32_t impersonateLoggedOnUser(std::shared_ptr<Token> token);

// RevertToSelf on the calling thread; always succeeds.
void revertToSelf();

// Replaces what openProcessToken() answers from now on (nullopt: the real
// identity again). Tests use it to run as LocalSystem or not whoever runs them.
void setProcessTokenForTesting(std::optional<TokenContents> contents);

} // namespace platform::security
