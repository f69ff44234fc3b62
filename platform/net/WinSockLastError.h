#pragma once
// The per-thread "last error" of the socket calls (WSAGetLastError/WSASetLastError).
// Every call of platform/net that fails stores its WinSock code here; a call that
// succeeds leaves the value alone, as WinSock does.

namespace platform::net {

// The WinSock code of this thread's last failed socket call (0 when none failed yet).
int wsaGetLastError();

// Sets this thread's last error (WSASetLastError).
void wsaSetLastError(int code);

// Stores the WinSock code of errnoValue as the last error and returns kSocketError,
// so a failing call can end with `return failWithErrno(errno);`.
int failWithErrno(int errnoValue);

// Stores code as the last error and returns kSocketError.
int failWithCode(int code);

}  // namespace platform::net
