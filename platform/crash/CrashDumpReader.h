#pragma once
// Reads a crash dump written by writeCrashDump back into plain values: for tests
// and for tools that turn a dump from a log into a readable report. Input is
// untrusted (it comes out of log files): every size is checked before use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/crash/ExceptionRecord.h"

namespace platform::crash {

struct CrashDumpModule
{
    uint64_t base = 0;
    uint64_t size = 0;
    std::string path;
};

struct CrashDump
{
    uint32_t processId = 0;
    uint32_t threadId = 0;
    uint64_t timeUnixMs = 0;
    std::optional<ExceptionRecord> exception;
    std::optional<ThreadContext> context;
    uint64_t stackAddress = 0;    // address of stack[0]
    std::vector<uint8_t> stack;   // empty when the dump holds no stack
    std::vector<CrashDumpModule> modules;
};

// Parses a whole dump. Answers nullopt and sets error (when given) to a short
// reason for bad magic, an unknown version or architecture, a stream that runs
// past the end, a malformed stream, a repeated exception, context or stack, or a
// missing end marker.
std::optional<CrashDump> readCrashDump(const uint8_t* data, size_t size, std::string* error = nullptr);

} // namespace platform::crash
