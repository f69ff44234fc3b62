#pragma once
// A handle on a process: the stand-in for a Win32 process handle with the
// operations the runtime applies to it (WaitForSingleObject, TerminateProcess,
// GetExitCodeProcess), over a Linux pidfd.
//
// Copying a handle duplicates it: all copies reach one process object, which
// goes with the last copy. Opening a process that this process launched and
// still holds a handle on gives that same object, so a code passed to
// terminate through one handle is the exit code seen through every handle.
// As on Windows, a launched child's id stays reserved while a handle on it is
// open: the child is reaped only when its last handle goes (or, if it is still
// running then, by a waiter thread once it ends).

#include "platform/process/ProcessErrors.h"

#include <cstdint>
#include <memory>

namespace platform::process {

class ProcessObject;

struct ProcessWaitResult {
    std::uint32_t waitCode = kWaitFailed;  // kWaitObject0, kWaitTimeout or kWaitFailed
    std::uint32_t error = kErrorSuccess;   // the Win32 error with kWaitFailed
};

class ProcessHandle {
public:
    // A null handle: every operation answers kErrorInvalidHandle.
    ProcessHandle() = default;
    // Used by createProcess and openProcess.
    explicit ProcessHandle(std::shared_ptr<ProcessObject> object);

    bool valid() const { return _object != nullptr; }

    // The process id; 0 for a null handle.
    std::uint32_t processId() const;

    // WaitForSingleObject: kWaitObject0 once the process has ended,
    // kWaitTimeout when it is still running after `milliseconds` (0 only
    // tests; kInfinite waits for ever).
    ProcessWaitResult wait(std::uint32_t milliseconds) const;

    // TerminateProcess: sends SIGKILL and returns without waiting for the end.
    // The code becomes the exit code (see ExitStatus.h); when termination was
    // already asked for, the first code stays. Answers kErrorAccessDenied when
    // the process has already ended or belongs to a user we may not signal.
    std::uint32_t terminate(std::uint32_t exitCode) const;

    // GetExitCodeProcess: kStillActive while the process runs, else its exit
    // code (ExitStatus.h). The end of a process that is not our child cannot be
    // read on Linux: after it ended, the answer is the code given to terminate
    // through this handle, else kErrorNotSupported.
    std::uint32_t getExitCode(std::uint32_t& exitCode) const;

    // A descriptor that poll reports readable once the process has ended, for
    // waits on several objects. Owned by the handle; -1 for a null handle.
    int waitDescriptor() const;

private:
    std::shared_ptr<ProcessObject> _object;
};

// OpenProcess: a handle on a running process (or one that ended and that a
// handle still holds). Answers kErrorInvalidParameter for id 0 or an id that
// names no process, as Windows does.
std::uint32_t openProcess(std::uint32_t processId, ProcessHandle& process);

}  // namespace platform::process
