// QvDebug's exception handling: the unhandled-exception filter, the first-chance
// handler, the call-stack report and the handlers that raise the runtime's
// exceptions. Filters and handlers of faults run inside a signal handler on the
// faulting thread; the reports themselves are written by the crash reporter thread.

#include "runtime/Shared/Debugging/QvDebug.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/crash/ExceptionCodes.h"
#include "platform/crash/ExceptionDispatcher.h"
#include "platform/crash/ExceptionRecord.h"
#include "platform/crash/PureCallHandler.h"
#include "runtime/Shared/Debugging/QvCrashReporter.h"
#include "runtime/Shared/Debugging/QvMiniDump.h"

namespace {

using namespace platform::crash;

// How long a dump may take (the call-stack report and the crash report wait this long).
constexpr uint32 kDumpWaitMs = 60000;
// How long a faulting thread waits for the reporter: the dump plus the other lines.
constexpr int64 kUnhandledReportTimeoutMs = 120000;
// How long a first-chance line may wait for the reporter thread before the handler goes on.
constexpr int64 kFirstChanceTimeoutMs = 10000;

// Initial-exec: read and written inside the signal handler.
thread_local bool tInCrashHandler __attribute__((tls_model("initial-exec"))) = false;

// Set while one thread logs a first chance (or while logging is suppressed).
constinit std::atomic<bool> gFirstChanceGuard{false};
// Serializes installing and removing the vectored handler, whose handle gFirstChanceHandle keeps;
// 0 means none is installed.
constinit std::mutex gFirstChanceMutex;
constinit uint64 gFirstChanceHandle = 0;
// Read by readRuntimeSetting from any thread, hence atomic. Null means no setting can be read.
constinit std::atomic<QvDebug::RuntimeSettingReader> gRuntimeSettingReader{nullptr};

// The first-chance lines, by code.
struct FirstChanceText
{
    uint32 code;
    const QvChar* format;
};

// Only codes listed here are logged as first chances, and firstChanceHandler skips every other
// code.
constexpr FirstChanceText kFirstChanceTexts[] = {
    {kExceptionDatatypeMisalignment, u"First chance EXCEPTION_DATATYPE_MISALIGNMENT at %p"},
    {kExceptionAccessViolation, u"First chance EXCEPTION_ACCESS_VIOLATION at %p"},
    {kExceptionInPageError, u"First chance EXCEPTION_IN_PAGE_ERROR at %p"},
    {0xC0000008, u"First chance EXCEPTION_INVALID_HANDLE at %p"},
    {kExceptionIllegalInstruction, u"First chance EXCEPTION_ILLEGAL_INSTRUCTION at %p"},
    {kExceptionNoncontinuableException, u"First chance EXCEPTION_NONCONTINUABLE_EXCEPTION at %p"},
    {0xC0000026, u"First chance EXCEPTION_INVALID_DISPOSITION at %p"},
    {kExceptionArrayBoundsExceeded, u"First chance ARRAY_BOUNDS_EXCEEDED at %p"},
    {kExceptionFltDenormalOperand, u"First chance EXCEPTION_FLT_DENORMAL_OPERAND at %p"},
    {kExceptionFltDivideByZero, u"First chance EXCEPTION_FLT_DIVIDE_BY_ZERO at %p"},
    {kExceptionFltInexactResult, u"First chance EXCEPTION_FLT_INEXACT_RESULT at %p"},
    {kExceptionFltInvalidOperation, u"First chance EXCEPTION_FLT_INVALID_OPERATION at %p"},
    {kExceptionFltOverflow, u"First chance EXCEPTION_FLT_OVERFLOW at %p"},
    {kExceptionFltStackCheck, u"First chance EXCEPTION_FLT_STACK_CHECK at %p"},
    {kExceptionFltUnderflow, u"First chance EXCEPTION_FLT_UNDERFLOW at %p"},
    {kExceptionIntDivideByZero, u"First chance EXCEPTION_INT_DIVIDE_BY_ZERO at %p"},
    {kExceptionIntOverflow, u"First chance EXCEPTION_INT_OVERFLOW at %p"},
    {kExceptionPrivInstruction, u"First chance EXCEPTION_PRIV_INSTRUCTION at %p"},
    {kExceptionStackOverflow, u"First chance EXCEPTION_STACK_OVERFLOW at %p"},
};

// Returns null for a code with no row, which firstChanceHandler checks before anything is logged.
const QvChar* firstChanceFormat(uint32 code)
{
    for (const FirstChanceText& entry : kFirstChanceTexts) {
        if (entry.code == code) return entry.format;
    }
    return nullptr;
}

int32 logFirstChance(QvExceptionPointers* pointers)
{
    const ExceptionRecord& record = *pointers->exceptionRecord;
    // Always lets the search go on: the line is a trace and never handles the exception.
    QvDebug::logMessage(2, nullptr, nullptr, firstChanceFormat(record.code), reinterpret_cast<void*>(record.address));
    return kExceptionContinueSearch;
}

// The body of the unhandled-exception filter, on the reporter thread (or on the
// faulting thread when there is no reporter). A fault in here is a crash of the
// handler itself.
int32 reportUnhandledException(QvExceptionPointers* pointers)
{
    // The flag is per thread. On the reporter thread it is set here only for the report; on the
    // faulting thread it is already set, and restoring the saved value keeps it set.
    const bool wasInHandler = tInCrashHandler;
    tInCrashHandler = true;
    const ExceptionRecord& record = *pointers->exceptionRecord;
    int32 answer = kExceptionExecuteHandler;
    QvDebug::logCrash(record);
    // A breakpoint gets the crash lines but no dump, and is passed on to the next handler instead
    // of being handled here.
    if (record.code == kExceptionBreakpoint) {
        answer = kExceptionContinueSearch;
    } else {
        // The dump comes first, then the stack walk from the context's frame and instruction
        // pointers, then the module list.
        QvMiniDump::createDump(pointers, kDumpWaitMs);
        QvDebug::logStackWalk(static_cast<uintptr_t>(pointers->contextRecord->rbp),
                              static_cast<uintptr_t>(pointers->contextRecord->rip));
        QvDebug::logLoadedModules();
    }
    tInCrashHandler = wasInHandler;
    return answer;
}

[[noreturn]] void raiseNoncontinuable(uint32 code)
{
    raiseException(code, kExceptionNoncontinuable, 0, nullptr);
    // A non-continuable exception never comes back.
    std::abort();
}

} // namespace

int32 QvDebugExceptionHandler(QvExceptionPointers* pointers)
{
    // A second fault on a thread already inside this handler logs one line and asks for the
    // handler to run, so the report never recurses.
    if (tInCrashHandler) {
        QvDebug::logMessage(6, nullptr, nullptr, u"QvDebugExceptionHandler crashed !");
        return kExceptionExecuteHandler;
    }
    // Without a record and a context there is nothing to report, so the exception goes on to the
    // next filter.
    if (pointers == nullptr || pointers->exceptionRecord == nullptr || pointers->contextRecord == nullptr) {
        return kExceptionContinueSearch;
    }
    tInCrashHandler = true;
    int32 answer = kExceptionExecuteHandler;
    // The report runs on the reporter thread, whose result lands in answer. If no reporter is
    // running, the report runs on this thread; after a timeout, the exception is handled without
    // it.
    switch (QvCrashReporter::run(&reportUnhandledException, pointers, kUnhandledReportTimeoutMs, answer)) {
    case QvCrashReporter::Outcome::done: break;
    case QvCrashReporter::Outcome::unavailable: answer = reportUnhandledException(pointers); break;
    case QvCrashReporter::Outcome::timedOut: answer = kExceptionExecuteHandler; break;
    }
    // The flag stays set while the process ends; only a breakpoint goes on.
    if (pointers->exceptionRecord->code == kExceptionBreakpoint) tInCrashHandler = false;
    return answer;
}

int32 QvDebug::firstChanceHandler(QvExceptionPointers* pointers)
{
    if (pointers == nullptr || pointers->exceptionRecord == nullptr) return kExceptionContinueSearch;
    // The exchange lets one thread log at a time. While another thread holds the guard, or while
    // logging is suppressed, first chances pass through unlogged.
    if (gFirstChanceGuard.exchange(true, std::memory_order_acq_rel)) return kExceptionContinueSearch;
    if (firstChanceFormat(pointers->exceptionRecord->code) != nullptr) {
        int32 answer = 0;
        // The line is written by the reporter thread with a 10-second bound when one is running,
        // and otherwise on this thread. The answer is ignored either way.
        if (QvCrashReporter::run(&logFirstChance, pointers, kFirstChanceTimeoutMs, answer) ==
            QvCrashReporter::Outcome::unavailable) {
            logFirstChance(pointers);
        }
    }
    gFirstChanceGuard.store(false, std::memory_order_release);
    return kExceptionContinueSearch;
}

bool QvDebug::suppressFirstChanceLogging(bool suppress)
{
    // Returns the guard's previous value so the caller can restore it. A true result can also mean
    // another thread was logging at that moment.
    return gFirstChanceGuard.exchange(suppress, std::memory_order_acq_rel);
}

QvExceptionFilter QvDebug::setExceptionFilter(QvExceptionFilter filter)
{
    // The reporter thread is started before the filter is installed, so it is ready when a fault
    // arrives. Passing null starts nothing.
    if (filter != nullptr) QvCrashReporter::start();
    const QvExceptionFilter previous = setUnhandledExceptionFilter(filter);
    // First-chance tracking is set up only when this call switches to QvDebugExceptionHandler from
    // another filter. Reinstalling it, or installing any other filter, returns at once.
    if (filter != &QvDebugExceptionHandler || previous == &QvDebugExceptionHandler) return previous;

    std::lock_guard lock(gFirstChanceMutex);
    // An existing handle is kept, so the vectored handler is added at most once until
    // removeFirstChanceHandler clears it.
    if (gFirstChanceHandle != 0) return previous;
    // Clears this thread's flag and the shared guard, so neither a leftover crash state nor a
    // suppression blocks the new handler.
    tInCrashHandler = false;
    gFirstChanceGuard.store(false, std::memory_order_release);
    int32 disabled = 0;
    // Tracking is on by default. It is skipped only when the setting can be read and is nonzero.
    if (!readRuntimeSetting(u"QvRT", u"DisableFirstChanceExTracking", disabled) || disabled == 0) {
        gFirstChanceHandle = addVectoredExceptionHandler(true, &QvDebug::firstChanceHandler);
    }
    return previous;
}

bool QvDebug::removeFirstChanceHandler()
{
    std::lock_guard lock(gFirstChanceMutex);
    if (gFirstChanceHandle == 0) return false;
    const bool removed = removeVectoredExceptionHandler(gFirstChanceHandle);
    // The handle is dropped even if removal failed, so a later setExceptionFilter can install a
    // fresh handler.
    gFirstChanceHandle = 0;
    return removed;
}

QvExceptionFilter QvDebug::installRuntimeHandlers()
{
    // Pure virtual calls and std::terminate both end in non-continuable exceptions, which then
    // reach the filter installed here.
    setPureCallHandler(&QvDebug::pureCallHandler);
    std::set_terminate(&QvDebug::terminateHandler);
    return setExceptionFilter(&QvDebugExceptionHandler);
}

void QvDebug::removeRuntimeHandlers(QvExceptionFilter previousFilter)
{
    // The first-chance handler goes before the old filter comes back. With a null previousFilter,
    // the reporter is not started again.
    removeFirstChanceHandler();
    setExceptionFilter(previousFilter);
}

void QvDebug::pureCallHandler()
{
    raiseNoncontinuable(kQvExceptionPureVirtualCall);
}

void QvDebug::terminateHandler()
{
    raiseNoncontinuable(kQvExceptionTerminateHandler);
}

void QvDebug::invalidParameterHandler(const QvChar* /*expression*/, const QvChar* /*function*/,
                                      const QvChar* /*file*/, uint32 /*line*/, uintptr_t /*reserved*/)
{
    // Raised with flags 0, unlike the pure-call and terminate paths, so this returns to its caller
    // if a handler continues execution.
    raiseException(kQvExceptionInvalidCRuntimeParameter, 0, 0, nullptr);
}

void QvDebug::reportCallStack()
{
    // Raising its own exception gives callStackFilter a context for the current thread. The filter
    // resumes execution, so the call returns normally.
    tryExcept([] { raiseException(kQvExceptionReportCallStack, 0, 0, nullptr); },
              [](QvExceptionPointers* pointers) { return QvDebug::callStackFilter(pointers); });
}

int32 QvDebug::callStackFilter(QvExceptionPointers* pointers)
{
    // Any other exception passes through this filter untouched.
    if (pointers == nullptr || pointers->exceptionRecord == nullptr ||
        pointers->exceptionRecord->code != kQvExceptionReportCallStack) {
        return kExceptionContinueSearch;
    }
    QvMiniDump::createDump(pointers, kDumpWaitMs);
    logStackWalk(static_cast<uintptr_t>(pointers->contextRecord->rbp),
                 static_cast<uintptr_t>(pointers->contextRecord->rip));
    // Execution resumes right after the raise in reportCallStack.
    return kExceptionContinueExecution;
}

bool QvDebug::readRuntimeSetting(const QvChar* area, const QvChar* valueName, int32& value)
{
    const RuntimeSettingReader reader = gRuntimeSettingReader.load(std::memory_order_acquire);
    // Returns false without touching value when no reader is set.
    return reader != nullptr && reader(area, valueName, value);
}

QvDebug::RuntimeSettingReader QvDebug::setRuntimeSettingReader(RuntimeSettingReader reader)
{
    // Returns the previous reader; passing null removes reading altogether.
    return gRuntimeSettingReader.exchange(reader, std::memory_order_acq_rel);
}
