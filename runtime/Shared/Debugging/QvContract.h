#pragma once
// Contract checks: a violated contract is a programming error. The check logs
// "Assertion failure at <location>" at level 6 and raises the runtime exception
// 0xE000000A, which ends the process through the crash handler.

#include "runtime/Shared/Code/QvTypes.h"

inline constexpr uint32 kQvExceptionContractFailed = 0xE000000A;

namespace QvContract {

// Logs the assertion line and raises 0xE000000A; does not return.
[[noreturn]] void fail(const char* file, int32 line, const char* function);

// Who raises runtime exceptions. The crash handler installs the real raiser;
// tests install one that records the call (and may throw to unwind).
using RaiseHandler = void (*)(uint32 exceptionCode);
RaiseHandler setRaiseHandler(RaiseHandler handler);

} // namespace QvContract

#define QV_CONTRACT(expression)                                                  \
    do {                                                                         \
        if (!(expression)) QvContract::fail(__FILE__, __LINE__, __func__);       \
    } while (0)
