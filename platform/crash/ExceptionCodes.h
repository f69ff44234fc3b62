#pragma once
// Exception codes, record flags and filter dispositions with their Windows values.
// The runtime names codes in its crash reports and compares them, so the numbers
// stay exactly as Windows defines them; only the signal table translates them.

#include <cstdint>

namespace platform::crash {

// Hardware and system exception codes (the STATUS_* / EXCEPTION_* values).
inline constexpr uint32_t kExceptionGuardPage = 0x80000001;
inline constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002;
inline constexpr uint32_t kExceptionBreakpoint = 0x80000003;
inline constexpr uint32_t kExceptionSingleStep = 0x80000004;
inline constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
inline constexpr uint32_t kExceptionInPageError = 0xC0000006;
inline constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kExceptionNoncontinuableException = 0xC0000025;
inline constexpr uint32_t kExceptionArrayBoundsExceeded = 0xC000008C;
inline constexpr uint32_t kExceptionFltDenormalOperand = 0xC000008D;
inline constexpr uint32_t kExceptionFltDivideByZero = 0xC000008E;
inline constexpr uint32_t kExceptionFltInexactResult = 0xC000008F;
inline constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090;
inline constexpr uint32_t kExceptionFltOverflow = 0xC0000091;
inline constexpr uint32_t kExceptionFltStackCheck = 0xC0000092;
inline constexpr uint32_t kExceptionFltUnderflow = 0xC0000093;
inline constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
inline constexpr uint32_t kExceptionIntOverflow = 0xC0000095;
inline constexpr uint32_t kExceptionPrivInstruction = 0xC0000096;
inline constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;
// What the C run time reports for abort() (STATUS_FATAL_APP_EXIT).
inline constexpr uint32_t kExceptionFatalAppExit = 0x40000015;

// ExceptionRecord::flags: the exception cannot be continued (EXCEPTION_NONCONTINUABLE).
inline constexpr uint32_t kExceptionNoncontinuable = 0x1;

// At most this many parameters travel with an exception (EXCEPTION_MAXIMUM_PARAMETERS).
inline constexpr uint32_t kExceptionMaximumParameters = 15;

// First parameter of an access violation or in-page error: what the access did.
inline constexpr uintptr_t kAccessRead = 0;
inline constexpr uintptr_t kAccessWrite = 1;
inline constexpr uintptr_t kAccessExecute = 8;

// Answers of filters and handlers (EXCEPTION_CONTINUE_EXECUTION, _CONTINUE_SEARCH,
// _EXECUTE_HANDLER). A guarded block's filter may answer any int: below zero counts
// as continue execution and above zero as execute handler, as with Windows filters.
inline constexpr int32_t kExceptionContinueExecution = -1;
inline constexpr int32_t kExceptionContinueSearch = 0;
inline constexpr int32_t kExceptionExecuteHandler = 1;

} // namespace platform::crash
