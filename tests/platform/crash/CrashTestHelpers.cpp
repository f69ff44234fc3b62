/*
 * Each fault helper first records the return address into its caller. It then runs inline assembly
 * that stores the addresses of its faulting instruction and of the next one into shared globals
 * just before executing the fault. The tests compare these globals with the exception record and
 * the stack walk, and handlers can move the context to the recorded resume address so that the
 * helper returns normally. Every call overwrites the globals, so a test must read them after the
 * helper it ran. SignalSafeLine builds a line in a fixed buffer without allocating and sends it in
 * one write.
 */
#include "CrashTestHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace crash_test {

// Set by the label macro in the assembly helpers and to 0 by callNullFunction.
// readBeyondMappedFile and overflowStack leave it unchanged.
volatile uintptr_t gFaultInstruction = 0;
volatile uintptr_t gResumeInstruction = 0;
volatile uintptr_t gHelperReturnAddress = 0;

namespace {

void recordReturnAddress(void* returnAddress)
{
    gHelperReturnAddress = reinterpret_cast<uintptr_t>(returnAddress);
}

} // namespace

// Labels 1 and 2 mark the faulting instruction and the next one.
#define CRASH_TEST_RECORD_LABELS                                                                   \
    "leaq 1f(%%rip), %%rax\n\t"                                                                     \
    "movq %%rax, %0\n\t"                                                                            \
    "leaq 2f(%%rip), %%rax\n\t"                                                                     \
    "movq %%rax, %1\n\t"

// noinline keeps a real frame and a real return address into the caller, which the stack walk in
// the tests must find.
__attribute__((noinline)) void writeToNullAddress()
{
    recordReturnAddress(__builtin_return_address(0));
    // Clearing eax also clears the upper half of rax, so the store targets address 0 exactly.
    asm volatile(CRASH_TEST_RECORD_LABELS
                 "xorl %%eax, %%eax\n"
                 "1:\n\t"
                 "movl $42, (%%rax)\n"
                 "2:\n\t"
                 : "=m"(gFaultInstruction), "=m"(gResumeInstruction)
                 :
                 : "rax", "memory");
}

__attribute__((noinline)) void readFromNullAddress()
{
    recordReturnAddress(__builtin_return_address(0));
    asm volatile(CRASH_TEST_RECORD_LABELS
                 "xorl %%eax, %%eax\n"
                 "1:\n\t"
                 "movl (%%rax), %%eax\n"
                 "2:\n\t"
                 : "=m"(gFaultInstruction), "=m"(gResumeInstruction)
                 :
                 : "rax", "memory");
}

__attribute__((noinline)) void divideByZero()
{
    recordReturnAddress(__builtin_return_address(0));
    // cltd sign-extends eax=1 into edx:eax, and idivl then divides by ecx=0. edx is written too,
    // so rdx is in the clobber list.
    asm volatile(CRASH_TEST_RECORD_LABELS
                 "xorl %%ecx, %%ecx\n\t"
                 "movl $1, %%eax\n\t"
                 "cltd\n"
                 "1:\n\t"
                 "idivl %%ecx\n"
                 "2:\n\t"
                 : "=m"(gFaultInstruction), "=m"(gResumeInstruction)
                 :
                 : "rax", "rcx", "rdx", "memory");
}

__attribute__((noinline)) void executeUndefinedInstruction()
{
    recordReturnAddress(__builtin_return_address(0));
    asm volatile(CRASH_TEST_RECORD_LABELS
                 "1:\n\t"
                 "ud2\n"
                 "2:\n\t"
                 : "=m"(gFaultInstruction), "=m"(gResumeInstruction)
                 :
                 : "rax", "memory");
}

__attribute__((noinline)) void executeBreakpoint()
{
    recordReturnAddress(__builtin_return_address(0));
    asm volatile(CRASH_TEST_RECORD_LABELS
                 "1:\n\t"
                 "int3\n"
                 "2:\n\t"
                 : "=m"(gFaultInstruction), "=m"(gResumeInstruction)
                 :
                 : "rax", "memory");
}

// clang's -fsanitize=function reads the target's type before an indirect
// call; the fault must be the jump to address zero itself.
#if defined(__clang__)
__attribute__((noinline, no_sanitize("function"))) void callNullFunction()
#else
__attribute__((noinline)) void callNullFunction()
#endif
{
    recordReturnAddress(__builtin_return_address(0));
    // For a call through a null pointer the processor faults at the target, so the expected fault
    // address is 0.
    gFaultInstruction = 0; // the jump target is where the processor faults
    // volatile stops the compiler from seeing the null value and removing or changing the call.
    void (*volatile function)() = nullptr;
    function();
    asm volatile("" ::: "memory"); // no tail call: the walk must find this frame
}

__attribute__((noinline)) void readBeyondMappedFile()
{
    recordReturnAddress(__builtin_return_address(0));
    FILE* file = ::tmpfile(); // empty: its first page lies past the end
    if (file == nullptr) ::abort();
    // A private read-only mapping of one page. Mapping beyond the file's size is allowed; only
    // touching that page raises SIGBUS.
    void* mapping = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, ::fileno(file), 0);
    if (mapping == MAP_FAILED) ::abort();
    // The read through a volatile pointer cannot be dropped, so the page is really touched.
    [[maybe_unused]] volatile char value = *static_cast<volatile char*>(mapping);
}

namespace {

__attribute__((noinline)) int recurse(int depth)
{
    // Each level holds a 512-byte volatile buffer, so every call uses real stack space.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) return 0; // never: keeps the recursion from looking unconditional
    // Adding frame[0] after the call keeps the recursion from becoming a tail call or loop that
    // would not grow the stack.
    return recurse(depth + 1) + frame[0];
}

} // namespace

void overflowStack()
{
    recurse(0);
}

void disableCoreDumps()
{
    // Soft and hard limits are both 0, so no core file is written. The result of setrlimit is not
    // checked.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

SignalSafeLine& SignalSafeLine::text(const char* value)
{
    while (*value != '\0' && _length < sizeof _buffer - 1) _buffer[_length++] = *value++;
    return *this;
}

SignalSafeLine& SignalSafeLine::hex(uint64_t value)
{
    // Fills from the right, lowest nibble first. For example, 0x2A gives "000000000000002A", and
    // every value takes exactly 16 characters.
    char digits[16];
    for (int index = 15; index >= 0; --index) {
        digits[index] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    for (char digit : digits) {
        if (_length < sizeof _buffer - 1) _buffer[_length++] = digit;
    }
    return *this;
}

void SignalSafeLine::writeToStderr()
{
    // text and hex keep _length at most 1023, so the newline always fits in the 1024-byte buffer.
    _buffer[_length++] = '\n';
    // A single write keeps the line in one piece on stderr. The number of bytes written is not
    // checked.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, _buffer, _length);
    // Resetting the length lets the same object build another line.
    _length = 0;
}

} // namespace crash_test
