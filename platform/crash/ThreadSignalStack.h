#pragma once
// Per-thread preparation for crash handling. A fault is reported on the faulting
// thread itself, inside the signal handler; when the thread's own stack is
// exhausted the handler needs a stack of its own (the alternate signal stack),
// and to tell a stack overflow from another bad access and to dump the thread's
// stack it needs the thread's stack bounds, which cannot be asked for safely
// inside the handler. Threads that are not prepared still get their faults
// reported, on their own stack, but a stack overflow on them ends the process
// without a report.

#include <cstddef>
#include <cstdint>

#include "platform/crash/ExceptionRecord.h"

namespace platform::crash {

// Size of the alternate stack: room for the crash report's filters, not just the
// few kilobytes of SIGSTKSZ.
inline constexpr size_t kSignalStackSize = 256 * 1024;

// Gives the calling thread its alternate signal stack (with a guard page below it)
// and records its stack bounds. Idempotent. The stack is released, and the
// alternate stack the thread had before is put back, when the thread ends.
// Answers kErrorSuccess, or kErrorNotEnoughMemory when the stack cannot be mapped
// or installed.
int32_t prepareCurrentThreadForCrashes();

// The calling thread's stack as recorded by prepareCurrentThreadForCrashes; empty
// bounds when the thread was not prepared. Async-signal-safe.
StackBounds currentThreadStackBounds();

// The guard area below the calling thread's stack (bytes); 0 when not prepared.
// Async-signal-safe.
size_t currentThreadStackGuardSize();

// The calling thread's kernel thread id. Async-signal-safe.
uint32_t currentThreadId();

} // namespace platform::crash
