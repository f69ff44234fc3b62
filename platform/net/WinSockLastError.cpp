/*
 * Holds a per-thread last error; each failure path stores a WinSock code here and returns
 * kSocketError.
 */
#include "platform/net/WinSockLastError.h"

#include "platform/net/WinSockErrorMap.h"
#include "platform/net/WinSockTypes.h"

namespace platform::net {
namespace {
// Being thread_local, one thread's failure never changes the value another thread reads.
thread_local int tLastError = 0;
}

int wsaGetLastError() { return tLastError; }

void wsaSetLastError(int code) { tLastError = code; }

int failWithErrno(int errnoValue) { return failWithCode(winSockErrorFromErrno(errnoValue)); }

int failWithCode(int code) {
  tLastError = code;
  return kSocketError;
}

}  // namespace platform::net
