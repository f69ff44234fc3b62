#pragma once
// The argument of QvProcessManager::launchWithParams. The program with its
// arguments is used when present, else the command line is parsed; the
// creator follows from the in-session and as-logged-on-user members.

#include <memory>
#include <optional>
#include <vector>

#include "runtime/Code/Process/QvStartupInfo.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvProcess;

struct QvProcessLaunchParams
{
    // Receives the launched process; null when not wanted.
    std::shared_ptr<QvProcess>* process = nullptr;
    std::optional<QvString> commandLine;
    std::optional<QvString> program;
    std::optional<std::vector<QvString>> arguments;
    // "name=value" texts; none: the child gets this process's environment.
    std::optional<std::vector<QvString>> environment;
    std::optional<QvStartupInfo> startupInfo;
    bool suspended = false;
    std::optional<QvString> workingDirectory;
    bool inheritHandles = false;
    bool asLoggedOnUser = false;
    bool inSession = false;
    uint32 sessionId = 0;
};
