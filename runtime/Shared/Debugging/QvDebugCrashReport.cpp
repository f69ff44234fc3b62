// QvDebug's crash report lines: the exception, the stack walk and the module list.

#include "runtime/Shared/Debugging/QvDebug.h"

#include <cstdarg>
#include <memory>
#include <new>

#include "platform/crash/ExceptionCodes.h"
#include "platform/crash/ExceptionRecord.h"
#include "platform/crash/ModuleList.h"
#include "platform/crash/SafeMemoryReader.h"
#include "platform/crash/StackWalker.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace {

using namespace platform::crash;

// Upper bound on addresses from one stack walk. It also sizes kStackWalkTextSize, which comes to
// 16 + 63 * 18 + 1 = 1151 characters.
constexpr std::size_t kMaxStackWalkFrames = 63;
// Entries allocated for the module list. listModules may report more modules than this, and
// logLoadedModules then lists only the first 250.
constexpr std::size_t kModuleListCapacity = 250;
// "EBP walk -> " and 63 addresses of up to 16 digits with "; ".
constexpr uint32 kStackWalkTextSize = 16 + kMaxStackWalkFrames * 18 + 1;

// One row of the code-to-name table that getExceptionName searches.
struct ExceptionName
{
    uint32 code;
    const QvChar* name;
};

// Searched front to back, so if two rows shared a code the earlier name would be returned.
constexpr ExceptionName kExceptionNames[] = {
    {kQvExceptionReportCallStack, u"EX_REPORT_CALLSTACK"},
    {kQvExceptionPreconditionFailed, u"EX_PRECONDITION_FAILED"},
    {kQvExceptionVerifyFailed, u"EX_VERIFY_FAILED"},
    {kQvExceptionAllocFailed, u"EX_ALLOC_FAILED"},
    {kQvExceptionUnexpectedError, u"EX_UNEXPECTED_ERR"},
    {kQvExceptionNullPointer, u"EX_NULL_PTR"},
    {kQvExceptionBufferOverrun, u"EX_BUFFER_OVERRUN"},
    {kQvExceptionPureVirtualCall, u"EX_PURE_VIRT_CALL"},
    {kQvExceptionInvalidCRuntimeParameter, u"EX_INVALID_CRUNTIME_PARAMETER"},
    {kQvExceptionTerminateHandler, u"EX_TERMINATE_HANDLER"},
    {0x406D1388, u"EX_MSVS_NET_DEBUGGER_THREAD_NAME"},
    {kExceptionGuardPage, u"EXCEPTION_GUARD_PAGE"},
    {kExceptionDatatypeMisalignment, u"EXCEPTION_DATATYPE_MISALIGNMENT"},
    {kExceptionBreakpoint, u"STATUS_BREAKPOINT"},
    {kExceptionSingleStep, u"EXCEPTION_SINGLE_STEP"},
    {kExceptionAccessViolation, u"EXCEPTION_ACCESS_VIOLATION"},
    {kExceptionInPageError, u"EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, u"EXCEPTION_INVALID_HANDLE"},
    {kExceptionIllegalInstruction, u"EXCEPTION_ILLEGAL_INSTRUCTION"},
    {kExceptionNoncontinuableException, u"EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, u"EXCEPTION_INVALID_DISPOSITION"},
    {kExceptionArrayBoundsExceeded, u"EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {kExceptionFltDenormalOperand, u"EXCEPTION_FLT_DENORMAL_OPERAND"},
    {kExceptionFltDivideByZero, u"EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {kExceptionFltInexactResult, u"EXCEPTION_FLT_INEXACT_RESULT"},
    {kExceptionFltInvalidOperation, u"EXCEPTION_FLT_INVALID_OPERATION"},
    {kExceptionFltOverflow, u"EXCEPTION_FLT_OVERFLOW"},
    {kExceptionFltStackCheck, u"EXCEPTION_FLT_STACK_CHECK"},
    {kExceptionFltUnderflow, u"EXCEPTION_FLT_UNDERFLOW"},
    {kExceptionIntDivideByZero, u"EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {kExceptionIntOverflow, u"EXCEPTION_INT_OVERFLOW"},
    {kExceptionPrivInstruction, u"EXCEPTION_PRIV_INSTRUCTION"},
    {kExceptionStackOverflow, u"EXCEPTION_STACK_OVERFLOW"},
    {0xE06D7363, u"EXCEPTION_MS_CPP"},
};

// Turns the first parameter of an access-violation or in-page-error record into a verb for the log
// line. Any value other than the three known kinds reads as "accessing".
const QvChar* accessVerb(uintptr_t access)
{
    switch (access) {
    case kAccessRead: return u"reading";
    case kAccessWrite: return u"writing";
    case kAccessExecute: return u"executing";
    default: return u"accessing";
    }
}

// Appends the formatted text at text + length, within size characters in all.
void appendFormatted(QvChar* text, uint32 size, uint32& length, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    uint32 added = 0;
    // Writes into the room left after the current text and advances length by the count
    // formatBounded reports, so calls chain. For example, after the 12-character prefix the next
    // address starts at text + 12 with 1139 characters left.
    QvCRTStrings::formatBounded(text + length, size - length, -1, format, args, &added);
    va_end(args);
    length += added;
}

// Copies a text that an exception parameter points to, without trusting it.
template <std::size_t N>
void copyUntrustedText(const char* text, char (&buffer)[N])
{
    // The copy is limited to N - 1 bytes and the terminator goes right after what readMemory
    // reports it copied, so it stays inside the buffer. A null pointer yields an empty text.
    const std::size_t copied = text != nullptr ? readMemory(reinterpret_cast<uintptr_t>(text), buffer, N - 1) : 0;
    buffer[copied] = '\0';
}

void logDelayLoadFailure(const ExceptionRecord& record)
{
    QvDelayLoadInfo info;
    // The delay-load details are used only when the record has a parameter and the whole structure
    // at that address could be read. Otherwise module and procedure stay empty and the ordinal is
    // logged as 0.
    const bool known = record.parameterCount >= 1 &&
                       readMemory(record.parameters[0], &info, sizeof info) == sizeof info;
    char module[kModulePathCapacity] = {};
    char procedure[kSymbolNameCapacity] = {};
    if (known) {
        copyUntrustedText(info.moduleName, module);
        copyUntrustedText(info.procedureName, procedure);
    }
    // A missing module is reported by name alone. For a missing procedure, the line names it when
    // it was imported by name and otherwise gives its ordinal.
    if (record.code == kQvExceptionDelayLoadModuleNotFound) {
        QvDebug::logMessage(6, nullptr, nullptr, u"Dalay loaded library not found at runtime: %hs", module);
    } else if (known && info.importByName) {
        QvDebug::logMessage(6, nullptr, nullptr, u"Function %hs was not found in %hs", procedure, module);
    } else {
        QvDebug::logMessage(6, nullptr, nullptr, u"Function ordinal %d was not found in %hs",
                            known ? static_cast<int32>(info.ordinal) : 0, module);
    }
}

} // namespace

const QvChar* QvDebug::getExceptionName(uint32 code)
{
    for (const ExceptionName& entry : kExceptionNames) {
        if (entry.code == code) return entry.name;
    }
    // The system has no message table for exception codes here.
    return u"Unknown exception";
}

void QvDebug::logCrash(const QvExceptionRecord& record)
{
    logMessage(6, nullptr, nullptr, u"*** Crash ***");
    ModuleInfo module;
    // When no module contains the faulting address, the line ends with an empty path.
    const char* modulePath = findModule(record.address, module) ? module.path : "";
    logMessage(6, nullptr, nullptr, u"Exception: %08X at %p in %hs", record.code,
               reinterpret_cast<void*>(record.address), modulePath);

    // Access violations and in-page errors carry the access kind in parameter 0 and the target
    // address in parameter 1. With fewer than two parameters, they fall through to the plain name
    // line below.
    const bool hasAccess = record.parameterCount >= 2;
    if (record.code == kExceptionAccessViolation && hasAccess) {
        logMessage(6, nullptr, nullptr, u"ACCESS_VIOLATION while %s %p", accessVerb(record.parameters[0]),
                   reinterpret_cast<void*>(record.parameters[1]));
    } else if (record.code == kExceptionInPageError && hasAccess) {
        logMessage(6, nullptr, nullptr, u"IN_PAGE_ERROR while %s %p", accessVerb(record.parameters[0]),
                   reinterpret_cast<void*>(record.parameters[1]));
    } else if (record.code == kQvExceptionDelayLoadModuleNotFound ||
               record.code == kQvExceptionDelayLoadProcedureNotFound) {
        logDelayLoadFailure(record);
    } else {
        // Every other code is logged by its table name, or as "Unknown exception" when it has no
        // row.
        logMessage(6, nullptr, nullptr, u"%s", getExceptionName(record.code));
    }
}

void QvDebug::logStackWalk(uintptr_t framePointer, uintptr_t instructionAddress)
{
    uintptr_t addresses[kMaxStackWalkFrames];
    // walkStack starts from the given frame pointer and instruction address and stores up to 63
    // addresses. count is how many it stored.
    const std::size_t count = walkStack(framePointer, instructionAddress, addresses, kMaxStackWalkFrames);
    QvChar text[kStackWalkTextSize];
    uint32 length = 0;
    // The prefix goes in first so that all addresses follow it on one line. The buffer is sized
    // for 63 frames of 16 digits each.
    appendFormatted(text, kStackWalkTextSize, length, u"EBP walk -> ");
    // 64-bit addresses are printed whole: at least eight upper-case digits.
    for (std::size_t index = 0; index < count; ++index) {
        appendFormatted(text, kStackWalkTextSize, length, u"%08I64X; ", static_cast<uint64>(addresses[index]));
    }
    // The text is passed as an argument to "%s", so none of its characters is read as a
    // conversion.
    logMessage(6, nullptr, nullptr, u"%s", text);
}

void QvDebug::logLoadedModules()
{
    // The allocation is nothrow. If it fails, count stays 0 and the same failure line is logged as
    // for an empty listing.
    std::unique_ptr<ModuleInfo[]> modules(new (std::nothrow) ModuleInfo[kModuleListCapacity]);
    const std::size_t count = modules != nullptr ? listModules(modules.get(), kModuleListCapacity) : 0;
    if (count == 0) {
        logMessage(6, nullptr, nullptr, u"EnumProcessModules failed!");
        return;
    }
    // A count above capacity is only noted, and the dump still goes on with what fits.
    if (count > kModuleListCapacity) {
        logMessage(0, nullptr, nullptr, u"Buffer of %d modules is too small in QvDebug::logLoadedModules()",
                   static_cast<int32>(kModuleListCapacity));
    }
    logMessage(6, nullptr, nullptr, u"LOADED MODULES DUMP BEGIN >>>>>>>>>>>>>>>>>>>>>");
    // Clamped so the loop never reads past the 250 allocated entries; for example, a count of 300
    // lists 250.
    const std::size_t listed = count < kModuleListCapacity ? count : kModuleListCapacity;
    for (std::size_t index = 0; index < listed; ++index) {
        logMessage(6, nullptr, nullptr, u"Load Addr: 0x%p Size: 0x%06x\t Path: %hs",
                   reinterpret_cast<void*>(modules[index].base), static_cast<uint32>(modules[index].size),
                   modules[index].path);
    }
    logMessage(6, nullptr, nullptr, u"LOADED MODULES DUMP END <<<<<<<<<<<<<<<<<<<<<<<");
}
