#pragma once
// Terminal-services sessions. There is one session here, the login session of
// this process: the audit session id of /proc/self/sessionid, or 1 when the
// process has none (started outside a login, as services and containers are).

#include <cstdint>
#include <functional>

namespace platform::security {

// WTSGetActiveConsoleSessionId's answer when no session is at the console.
inline constexpr uint32_t kNoConsoleSession = 0xFFFFFFFF;

// The session of this process.
uint32_t currentSessionId();

// ProcessIdToSessionId: every process is in the one session. Answers
// kErrorSuccess, or kErrorInvalidParameter when there is no such process.
uint32_t processIdToSessionId(uint32_t processId, uint32_t& sessionId);

// WTSGetActiveConsoleSessionId: the injected source's answer, else this
// process's session.
uint32_t activeConsoleSessionId();

// Replaces the console session's source (null: the default again).
void setConsoleSessionSourceForTesting(std::function<uint32_t()> source);

} // namespace platform::security
