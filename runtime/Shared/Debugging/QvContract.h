#pragma once
// Contract checks: a violated contract is a programming error. The check logs
// "Assertion failure at <location>" at level 6 and raises the runtime exception
// 0xE000000A, which no handler catches: it ends the process through the crash
// handler (QvDebugExceptionHandler, when installed).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Debugging/QvExceptionCodes.h"

namespace QvContract {

// Logs the assertion line and raises 0xE000000A; does not return.
[[noreturn]] void fail(const char* file, int32 line, const char* function);

// Who raises the contract's exception. By default the crash stand-in's
// raiseException (non-continuable), so the exception goes to the unhandled-exception
// filter and the process ends by SIGABRT. Tests install one that throws to unwind;
// a raiser that returns ends the process all the same.
using RaiseHandler = void (*)(uint32 exceptionCode);
// Installs the raiser (null: the default) and answers the one it replaces.
RaiseHandler setRaiseHandler(RaiseHandler handler);

} // namespace QvContract

#define QV_CONTRACT(expression)                                                  \
    do {                                                                         \
        if (!(expression)) QvContract::fail(__FILE__, __LINE__, __func__);       \
    } while (0)
