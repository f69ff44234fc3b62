#pragma once
// Helpers for the crash tests: faults at known instructions, and output that is
// safe to write from a signal handler (child processes report through stderr,
// which the death-test assertions match).

#include <cstddef>
#include <cstdint>

namespace crash_test {

// Whether AddressSanitizer is built in: g++ defines __SANITIZE_ADDRESS__,
// clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Addresses recorded by the fault helpers: the faulting instruction, the one
// after it, and the return address into the helper's caller.
extern volatile uintptr_t gFaultInstruction;
extern volatile uintptr_t gResumeInstruction;
extern volatile uintptr_t gHelperReturnAddress;

// Each performs one faulting instruction and records the addresses above. When a
// handler resumes after the fault, the helper returns normally.
void writeToNullAddress();  // 4-byte store to address 0
void readFromNullAddress();  // 4-byte load from address 0
void divideByZero();         // integer division by zero (idiv)
void executeUndefinedInstruction(); // ud2
void executeBreakpoint();    // int3; resumes after it
void callNullFunction();     // jump to address 0
void readBeyondMappedFile(); // SIGBUS: a page of a file mapping past the file's end
void overflowStack();        // unbounded recursion

// Keeps a crashing child from writing a core file.
void disableCoreDumps();

// A line built without allocation and written to stderr in one write.
class SignalSafeLine
{
public:
    SignalSafeLine& text(const char* value);
    SignalSafeLine& hex(uint64_t value);
    void writeToStderr();

private:
    char _buffer[1024] = {};
    size_t _length = 0;
};

} // namespace crash_test
