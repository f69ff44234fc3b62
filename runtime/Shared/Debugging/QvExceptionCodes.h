#pragma once
// The runtime's own software exceptions (raised through the crash stand-in's
// raiseException), and the types the crash handling passes around.

#include "runtime/Shared/Code/QvTypes.h"

namespace platform::crash {
struct ExceptionPointers;
struct ExceptionRecord;
} // namespace platform::crash

using QvExceptionPointers = platform::crash::ExceptionPointers;
using QvExceptionRecord = platform::crash::ExceptionRecord;
// An unhandled-exception filter: answers -1 (continue execution), 0 (continue
// search) or 1 (execute handler: the process ends).
using QvExceptionFilter = int32 (*)(QvExceptionPointers* pointers);

inline constexpr uint32 kQvExceptionUnexpectedObject = 0xE0000001;
inline constexpr uint32 kQvExceptionReportCallStack = 0xE0000002;
inline constexpr uint32 kQvExceptionPreconditionFailed = 0xE0000003;
inline constexpr uint32 kQvExceptionVerifyFailed = 0xE0000004;
inline constexpr uint32 kQvExceptionAllocFailed = 0xE0000005;
inline constexpr uint32 kQvExceptionUnexpectedError = 0xE0000006;
inline constexpr uint32 kQvExceptionNullPointer = 0xE0000007;
inline constexpr uint32 kQvExceptionBufferOverrun = 0xE0000008;
inline constexpr uint32 kQvExceptionPureVirtualCall = 0xE0000009;
inline constexpr uint32 kQvExceptionContractFailed = 0xE000000A;
inline constexpr uint32 kQvExceptionInvalidCRuntimeParameter = 0xE000000B;
inline constexpr uint32 kQvExceptionTerminateHandler = 0xE000000C;

// Delay-load failures (a module or a function of it missing when first used) and
// what their first exception parameter points to. No loader raises them on Linux;
// the crash report still names them as the system's reports do.
inline constexpr uint32 kQvExceptionDelayLoadModuleNotFound = 0xC06D007E;
inline constexpr uint32 kQvExceptionDelayLoadProcedureNotFound = 0xC06D007F;

struct QvDelayLoadInfo
{
    const char* moduleName = nullptr;
    bool importByName = false;
    const char* procedureName = nullptr; // when imported by name
    uint32 ordinal = 0;                  // else
};
