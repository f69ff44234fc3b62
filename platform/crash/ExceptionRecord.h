#pragma once
// What a filter or handler learns about an exception: the record (code, flags,
// address, parameters), the registers of the thread when it happened, and that
// thread's identity and stack, which the dump writer needs when it runs on
// another thread.

#include <cstdint>

#include "platform/crash/ExceptionCodes.h"

namespace platform::crash {

struct ExceptionRecord
{
    uint32_t code = 0;
    uint32_t flags = 0;          // kExceptionNoncontinuable or 0
    uintptr_t address = 0;       // where the exception happened
    uint32_t parameterCount = 0; // at most kExceptionMaximumParameters
    uintptr_t parameters[kExceptionMaximumParameters] = {};
};

// The x86-64 general registers. A handler that answers "continue execution" for a
// fault may change them; the thread resumes with the changed values.
struct ThreadContext
{
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0;
    uint64_t eflags = 0;
    // The processor's trap number and error code (page faults: bit 1 write, bit 4
    // instruction fetch). Zero for software exceptions.
    uint64_t trapNumber = 0;
    uint64_t errorCode = 0;
    // The address the processor faulted on (page faults), else zero.
    uint64_t faultAddress = 0;
};

// A thread's stack: [low, high). Both zero when unknown.
struct StackBounds
{
    uintptr_t low = 0;
    uintptr_t high = 0;

    bool known() const { return high > low; }
    bool contains(uintptr_t address) const { return address >= low && address < high; }
};

struct ExceptionPointers
{
    ExceptionRecord* exceptionRecord = nullptr;
    ThreadContext* contextRecord = nullptr;
    uint32_t threadId = 0;      // kernel thread id of the raising thread
    StackBounds threadStack;    // its stack, when it was prepared (ThreadSignalStack.h)
};

} // namespace platform::crash
