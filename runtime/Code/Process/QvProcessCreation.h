#pragma once
// Everything a process creator needs to start one process (the arguments of
// CreateProcessW in the form a Linux launch takes them).

#include <optional>
#include <string>
#include <vector>

#include "runtime/Code/Process/QvStartupInfo.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

struct QvProcessCreation
{
    // Creation flags the launch sets or passes on.
    static constexpr uint32 kCreateSuspended = 0x4;
    static constexpr uint32 kCreateUnicodeEnvironment = 0x400;

    // The program file that runs (the debugger when one is configured).
    QvString applicationName;
    // The child's argv, argv[0] included. Each entry reaches the child as it
    // is: no command line is joined and split again, no shell is involved.
    std::vector<QvString> arguments;
    bool inheritHandles = false;
    uint32 creationFlags = 0;
    // "name=value" texts each ending in 0, then one more 0; none: the child
    // gets this process's environment.
    std::optional<std::u16string> environmentBlock;
    std::optional<QvString> workingDirectory;
    QvStartupInfo startupInfo;
};
