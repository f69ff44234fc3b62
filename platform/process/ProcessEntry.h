#pragma once
// What a process snapshot entry tells about one process (the fields of the
// tool-help process entry that the runtime reads), from /proc.

#include <cstdint>
#include <optional>
#include <string>

namespace platform::process {

struct ProcessEntry
{
    uint32_t processId = 0;
    uint32_t parentProcessId = 0;
    // The kernel's command name, the executable's file name cut to 15 bytes
    // (or what the process named itself since).
    std::string name;
};

// The entry of a running process; nullopt when there is no such process (a
// thread id is not a process id).
std::optional<ProcessEntry> readProcessEntry(uint32_t processId);

// GetCurrentProcessId.
uint32_t currentProcessId();

// The full path of this process's executable (/proc/self/exe); empty when it
// cannot be read.
std::string currentExecutablePath();

} // namespace platform::process
