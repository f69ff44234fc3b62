#pragma once
// The one place where a fault signal becomes a Windows exception: the table of
// signal and si_code to exception code, and the exception record and register
// context built from what the kernel hands the signal handler. Async-signal-safe.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ucontext.h>

#include "platform/crash/ExceptionRecord.h"

namespace platform::crash {

// The signals reported as exceptions.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

// How far below a thread's stack a fault still counts as a stack overflow, beyond
// the guard area: one large frame may jump over the guard pages.
inline constexpr size_t kStackOverflowReach = 64 * 1024;

// The exception code for a signal and its si_code, from the table:
//   SIGSEGV                      C0000005 access violation (C00000FD: see below)
//   SIGBUS  BUS_ADRALN           80000002 datatype misalignment
//   SIGBUS  other                C0000006 in-page error
//   SIGILL  ILL_PRVOPC/PRVREG    C0000096 privileged instruction
//   SIGILL  other                C000001D illegal instruction
//   SIGFPE  FPE_INTDIV/INTOVF    C0000094 / C0000095
//   SIGFPE  FPE_FLTDIV/OVF/UND   C000008E / C0000091 / C0000093
//   SIGFPE  FPE_FLTRES/INV/SUB   C000008F / C0000090 / C000008C
//   SIGFPE  other                C0000090 invalid operation
//   SIGTRAP TRAP_TRACE           80000004 single step
//   SIGTRAP other                80000003 breakpoint
//   SIGABRT                      40000015 fatal application exit (abort)
// Answers 0 for a signal that is not reported as an exception.
uint32_t exceptionCodeForSignal(int signalNumber, int signalCode);

// Copies the registers of a signal context, and writes changed ones back so that
// the thread resumes with them.
void contextFromSignal(const ucontext_t& signalContext, ThreadContext& context);
void applyContextToSignal(const ThreadContext& context, ucontext_t& signalContext);

// Builds the exception for a signal delivered to a thread with the given stack
// (empty bounds when unknown) and guard size:
// - code from the table; a SIGSEGV at most guardSize + kStackOverflowReach below
//   the stack is a stack overflow (C00000FD) instead;
// - address: the instruction pointer of the interrupted code;
// - flags: non-continuable for SIGABRT, which cannot resume;
// - an access violation, stack overflow or in-page error raised by the processor
//   carries two parameters: the access (kAccessRead, kAccessWrite or
//   kAccessExecute, from the page-fault error code) and the address accessed; a
//   signal sent by a process (kill, raise) carries none.
void translateSignal(int signalNumber, const siginfo_t& info, const ucontext_t& signalContext,
                     const StackBounds& stack, size_t guardSize, ExceptionRecord& record,
                     ThreadContext& context);

} // namespace platform::crash
