/*
 * Turns a fault signal into an exception. exceptionCodeForSignal searches a table of signal and
 * si_code, and contextFromSignal copies the x86-64 registers out of the kernel's signal context.
 * translateSignal combines both, turning a SIGSEGV into a stack overflow where it applies and
 * adding access parameters for faults the processor raised. applyContextToSignal goes the other
 * way, writing the registers a handler changed into the signal context before the thread resumes.
 */
#include "platform/crash/SignalExceptionMap.h"

#if !defined(__x86_64__)
#error "The crash handler reads x86-64 registers from the signal context."
#endif

namespace platform::crash {
namespace {

// A sentinel for the row's code column that matches any si_code of its signal.
constexpr int kAnySignalCode = -1000;

struct SignalRow
{
    int signalNumber;
    int signalCode; // kAnySignalCode: every code not listed before it
    uint32_t exceptionCode;
};

// First matching row wins, so the catch-all row of a signal comes last.
constexpr SignalRow kSignalTable[] = {
    {SIGSEGV, kAnySignalCode, kExceptionAccessViolation},
    {SIGBUS, BUS_ADRALN, kExceptionDatatypeMisalignment},
    {SIGBUS, kAnySignalCode, kExceptionInPageError},
    {SIGILL, ILL_PRVOPC, kExceptionPrivInstruction},
    {SIGILL, ILL_PRVREG, kExceptionPrivInstruction},
    {SIGILL, kAnySignalCode, kExceptionIllegalInstruction},
    {SIGFPE, FPE_INTDIV, kExceptionIntDivideByZero},
    {SIGFPE, FPE_INTOVF, kExceptionIntOverflow},
    {SIGFPE, FPE_FLTDIV, kExceptionFltDivideByZero},
    {SIGFPE, FPE_FLTOVF, kExceptionFltOverflow},
    {SIGFPE, FPE_FLTUND, kExceptionFltUnderflow},
    {SIGFPE, FPE_FLTRES, kExceptionFltInexactResult},
    {SIGFPE, FPE_FLTINV, kExceptionFltInvalidOperation},
    {SIGFPE, FPE_FLTSUB, kExceptionArrayBoundsExceeded},
    {SIGFPE, kAnySignalCode, kExceptionFltInvalidOperation},
    {SIGTRAP, TRAP_TRACE, kExceptionSingleStep},
    {SIGTRAP, kAnySignalCode, kExceptionBreakpoint},
    {SIGABRT, kAnySignalCode, kExceptionFatalAppExit},
};

// The x86 page-fault trap number and its error-code bits for a write and for an instruction fetch.
constexpr uint64_t kPageFaultTrap = 14;
constexpr uint64_t kPageFaultWrite = 0x2;
constexpr uint64_t kPageFaultInstructionFetch = 0x10;

// si_code above zero: the kernel raised the signal for a fault; zero or below: a
// process sent it (SI_USER, SI_TKILL, SI_QUEUE).
bool raisedByFault(const siginfo_t& info)
{
    return info.si_code > 0;
}

uintptr_t accessKind(const ThreadContext& context)
{
    // Any fault other than a page fault reports a read; an instruction fetch is tested first, so
    // it wins over the write bit.
    if (context.trapNumber != kPageFaultTrap) return kAccessRead;
    if ((context.errorCode & kPageFaultInstructionFetch) != 0) return kAccessExecute;
    if ((context.errorCode & kPageFaultWrite) != 0) return kAccessWrite;
    return kAccessRead;
}

bool isStackOverflow(uintptr_t faultAddress, const StackBounds& stack, size_t guardSize)
{
    if (!stack.known()) return false;
    // Older C libraries count the guard pages into the stack; newer ones put them
    // just below it. A fault in either place, or a little further down, is the
    // stack running out.
    if (faultAddress >= stack.low + guardSize) return false;
    // Example with guardSize 4096: a fault at low + 0x800 or at low - 0x100 is an overflow, while
    // one at low - 0x20000 lies beyond the 4096 + 65536 reach and is not. The test above makes
    // faultAddress < low + guardSize, and the subtraction runs only when faultAddress < low, so it
    // cannot wrap.
    const uintptr_t reach = guardSize + kStackOverflowReach;
    return faultAddress >= stack.low || stack.low - faultAddress <= reach;
}

} // namespace

uint32_t exceptionCodeForSignal(int signalNumber, int signalCode)
{
    for (const SignalRow& row : kSignalTable) {
        if (row.signalNumber != signalNumber) continue;
        // Only the signal's own rows are checked, in table order, so a row for a specific si_code
        // must come before the catch-all; an unlisted signal falls through to 0.
        if (row.signalCode == kAnySignalCode || row.signalCode == signalCode) return row.exceptionCode;
    }
    return 0;
}

void contextFromSignal(const ucontext_t& signalContext, ThreadContext& context)
{
    const greg_t* registers = signalContext.uc_mcontext.gregs;
    auto value = [registers](int index) { return static_cast<uint64_t>(registers[index]); };
    context.rax = value(REG_RAX);
    context.rbx = value(REG_RBX);
    context.rcx = value(REG_RCX);
    context.rdx = value(REG_RDX);
    context.rsi = value(REG_RSI);
    context.rdi = value(REG_RDI);
    context.rbp = value(REG_RBP);
    context.rsp = value(REG_RSP);
    context.r8 = value(REG_R8);
    context.r9 = value(REG_R9);
    context.r10 = value(REG_R10);
    context.r11 = value(REG_R11);
    context.r12 = value(REG_R12);
    context.r13 = value(REG_R13);
    context.r14 = value(REG_R14);
    context.r15 = value(REG_R15);
    context.rip = value(REG_RIP);
    context.eflags = value(REG_EFL);
    context.trapNumber = value(REG_TRAPNO);
    context.errorCode = value(REG_ERR);
    // In the x86-64 Linux gregs, the REG_CR2 slot holds the address of a page fault.
    context.faultAddress = value(REG_CR2);
}

void applyContextToSignal(const ThreadContext& context, ucontext_t& signalContext)
{
    // Only the general registers, rip and eflags are written back; trapNumber, errorCode and
    // faultAddress stay as the kernel set them.
    greg_t* registers = signalContext.uc_mcontext.gregs;
    auto store = [registers](int index, uint64_t value) { registers[index] = static_cast<greg_t>(value); };
    store(REG_RAX, context.rax);
    store(REG_RBX, context.rbx);
    store(REG_RCX, context.rcx);
    store(REG_RDX, context.rdx);
    store(REG_RSI, context.rsi);
    store(REG_RDI, context.rdi);
    store(REG_RBP, context.rbp);
    store(REG_RSP, context.rsp);
    store(REG_R8, context.r8);
    store(REG_R9, context.r9);
    store(REG_R10, context.r10);
    store(REG_R11, context.r11);
    store(REG_R12, context.r12);
    store(REG_R13, context.r13);
    store(REG_R14, context.r14);
    store(REG_R15, context.r15);
    store(REG_RIP, context.rip);
    store(REG_EFL, context.eflags);
}

void translateSignal(int signalNumber, const siginfo_t& info, const ucontext_t& signalContext,
                     const StackBounds& stack, size_t guardSize, ExceptionRecord& record,
                     ThreadContext& context)
{
    // The context and the record are reset first, so no field keeps a value from an earlier
    // exception.
    context = ThreadContext{};
    contextFromSignal(signalContext, context);

    record = ExceptionRecord{};
    record.code = exceptionCodeForSignal(signalNumber, info.si_code);
    record.address = static_cast<uintptr_t>(context.rip);
    // This is set before the fault test, so a SIGABRT sent by a process is non-continuable too.
    if (signalNumber == SIGABRT) record.flags = kExceptionNoncontinuable;
    // si_addr is read only for signals the kernel raised for a fault; a signal sent by a process
    // gets neither the stack overflow check nor parameters.
    if (!raisedByFault(info)) return;

    const uintptr_t faultAddress = reinterpret_cast<uintptr_t>(info.si_addr);
    if (signalNumber == SIGSEGV && isStackOverflow(faultAddress, stack, guardSize)) {
        record.code = kExceptionStackOverflow;
    }
    if (record.code == kExceptionAccessViolation || record.code == kExceptionStackOverflow ||
        record.code == kExceptionInPageError) {
        record.parameterCount = 2;
        record.parameters[0] = accessKind(context);
        record.parameters[1] = faultAddress;
    }
}

} // namespace platform::crash
