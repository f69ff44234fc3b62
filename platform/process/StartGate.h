#pragma once
// The primary-thread handle of a launched process: what ResumeThread acts on.
//
// A child created suspended waits, before it runs the program, for one byte on
// a socket whose other end this object holds; resume sends that byte. Closing
// the gate without resuming ends the child with kNotStartedExitCode, without
// running the program, so that no suspended child is left waiting for ever.

#include "platform/process/UniqueFd.h"

#include <cstdint>
#include <mutex>

namespace platform::process {

// The exit code of a child that never ran its program: its gate was closed
// without a resume, or the program could not be run after the resume.
inline constexpr std::uint32_t kNotStartedExitCode = 127;

class StartGate {
public:
    // gate: our end of the child's gate socket; an invalid descriptor stands
    // for a child that was not created suspended.
    explicit StartGate(UniqueFd gate);

    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    // ResumeThread. previousSuspendCount receives 1 when this call let the
    // child run, 0 when it was not suspended (never created suspended, already
    // resumed, or ended meanwhile). Answers kErrorSuccess, or the Win32 error
    // of a failed send (previousSuspendCount unchanged; the child then ends
    // without running).
    std::uint32_t resume(std::uint32_t& previousSuspendCount);

private:
    std::mutex _lock;
    UniqueFd _gate;  // guarded by _lock
};

}  // namespace platform::process
