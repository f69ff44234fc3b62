#pragma once
// Layout of our crash dump, the stand-in for a minidump: what a support engineer
// needs to read a crash (the exception, the registers, the crashing thread's stack
// and the loaded modules), nothing from the heap.
//
// All numbers are little-endian. The file is a header followed by streams, each a
// StreamHeader and `size` bytes of payload, and ends with a stream of type
// kStreamEnd and size 0; a dump without it was cut short.
//   kStreamException: DumpException
//   kStreamContext:   DumpContext
//   kStreamStack:     uint64 address of the first byte, then the bytes of the
//                     crashing thread's stack from there upwards; bytes that could
//                     not be read are zero
//   kStreamModule:    DumpModule, then the module's path (UTF-8, no terminator);
//                     one stream per module, in the loader's order
// A dump written without an exception has only modules. Readers skip stream types
// they do not know.

#include <cstdint>

namespace platform::crash::dump {

inline constexpr char kMagic[8] = {'Q', 'V', 'D', 'U', 'M', 'P', '\r', '\n'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kArchitectureX8664 = 1;

struct FileHeader
{
    char magic[8];
    uint32_t version;
    uint32_t architecture;
    uint32_t processId;
    uint32_t threadId;   // the crashing thread; 0 when the dump has no exception
    uint64_t timeUnixMs; // when the dump was written
};
static_assert(sizeof(FileHeader) == 32);

enum StreamType : uint32_t {
    kStreamException = 1,
    kStreamContext = 2,
    kStreamStack = 3,
    kStreamModule = 4,
    kStreamEnd = 0xFFFFFFFF,
};

struct StreamHeader
{
    uint32_t type;
    uint32_t reserved; // 0
    uint64_t size;     // payload bytes after this header
};
static_assert(sizeof(StreamHeader) == 16);

struct DumpException
{
    uint32_t code;
    uint32_t flags;
    uint64_t address;
    uint32_t parameterCount;
    uint32_t reserved;
    uint64_t parameters[15];
};
static_assert(sizeof(DumpException) == 144);

// The registers in this order: rax rbx rcx rdx rsi rdi rbp rsp r8-r15 rip eflags,
// then the trap number, the error code and the fault address.
struct DumpContext
{
    uint64_t registers[21];
};
static_assert(sizeof(DumpContext) == 168);

struct DumpModule
{
    uint64_t base;
    uint64_t size;
};
static_assert(sizeof(DumpModule) == 16);

} // namespace platform::crash::dump
