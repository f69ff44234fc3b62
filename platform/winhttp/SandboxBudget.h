#pragma once
// What a sandboxed Duktape heap may still spend: its memory cap and its
// deadline. The heap's allocator and execution-time check keep it up to date;
// the PAC helpers that may block (name lookups) ask it before they start, as the
// engine checks the time only every 256k instructions and a blocking helper in
// a loop would otherwise run far past the deadline.

#include <chrono>
#include <cstddef>

#include "platform/winhttp/SandboxHeapMemory.h"

struct duk_hthread;

namespace platform::winhttp {

struct SandboxBudget
{
    std::size_t memoryLimit = 0;
    std::size_t memoryUsed = 0;
    // The most memoryUsed has been since it was last set.
    std::size_t memoryPeak = 0;
    bool memoryExceeded = false;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool timeExceeded = false;

    // true (and remembered) once the deadline has passed.
    bool outOfTime()
    {
        if (!timeExceeded && std::chrono::steady_clock::now() >= deadline) timeExceeded = true;
        return timeExceeded;
    }
};

class ProxyScriptHost;

// The user data of a sandboxed heap: its budget, its blocks, and who answers
// the helpers that need the machine.
struct SandboxHeapData
{
    SandboxBudget budget;
    SandboxHeapMemory memory;
    ProxyScriptHost* machine = nullptr;
};

// The user data of the heap that context belongs to.
SandboxHeapData& sandboxHeapDataOf(duk_hthread* context);

}  // namespace platform::winhttp
