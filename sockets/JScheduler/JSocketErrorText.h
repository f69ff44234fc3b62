#pragma once
// The failure texts of the socket calls: "<text>[Socket error, err=<WinSock code>]
// in <location>", or without a text "Socket error, err=<code> in <location>"; the
// word is "no error" when the thread's last WinSock error is 0.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

// "Socket error", or "no error" for code 0.
const QvChar* socketErrorWord(int32 winSockCode);

// A result with the code and the socket error text of the last failed socket call
// (wsaGetLastError); text may be null. Pass QV_LOCATION.
QvResult socketErrorResult(int32 code, const QvChar* text, const char* file, int32 line, const char* function);

} // namespace sockets::jscheduler
