#pragma once
// CreateProcessW as the runtime uses it, over fork and execve with an argv
// list: the program is run directly, never through a shell, so no argument is
// ever split, joined or interpreted on the way.
//
// What the Windows call does and this one does too:
// - The program is the application name as given; a relative one is taken
//   from the caller's current folder (never searched along PATH, and not from
//   the working folder).
// - An environment block replaces the environment; without one the child gets
//   ours. A working folder is the child's current folder.
// - Created suspended, the child does not run the program until its primary
//   thread (StartGate) is resumed.
// - Errors of the program file or the working folder are answered by the call
//   itself: kErrorFileNotFound (no such file), kErrorPathNotFound (a part of
//   the path is not a folder), kErrorAccessDenied (a folder, or not
//   executable), kErrorBadExeFormat (not a program the kernel can run; a text
//   file without "#!" is never handed to a shell), kErrorDirectory (no such
//   working folder).
//
// Where Linux differs, on purpose:
// - The child inherits only descriptors 0, 1 and 2, whatever the
//   inherit-handles flag would say: no other descriptor of ours leaks into it
//   (and not even those when its streams are detached).
// - The child starts with every signal at its default action and none blocked.
// - A suspended child is checked before it waits (file, permissions, working
//   folder), but execve comes only after the resume: a file the kernel refuses
//   to run (kErrorBadExeFormat when not suspended) then ends the child with
//   kNotStartedExitCode.
// The Windows startup information and the other creation flags have no Linux
// meaning and have no counterpart here.

#include "platform/process/ProcessHandle.h"
#include "platform/process/StartGate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::process {

struct ProcessCreationParameters {
    // lpApplicationName: the program file.
    std::u16string applicationName;
    // The child's argv, argv[0] included; when empty, argv is the application
    // name alone (as a missing command line on Windows).
    std::vector<std::u16string> arguments;
    // lpEnvironment with CREATE_UNICODE_ENVIRONMENT: "name=value" texts, each
    // ending in 0, then one more 0.
    std::optional<std::u16string> environmentBlock;
    // lpCurrentDirectory.
    std::optional<std::u16string> workingFolder;
    // CREATE_SUSPENDED.
    bool suspended = false;
    // The child's standard input, output and error are /dev/null instead of
    // ours (as a detached process without a console): a child that must not
    // read or write the terminal we run on.
    bool detachedStreams = false;
};

struct CreatedProcess {
    ProcessHandle process;
    std::unique_ptr<StartGate> primaryThread;
    std::uint32_t processId = 0;
};

// Answers kErrorSuccess and fills `created`, or a Win32 error (above, and
// kErrorInvalidParameter for a text holding a 0 or a malformed block,
// kErrorNoUnicodeTranslation for a text with an unpaired surrogate,
// kErrorNotEnoughMemory when no process can be made) and leaves it alone.
std::uint32_t createProcess(const ProcessCreationParameters& parameters, CreatedProcess& created);

}  // namespace platform::process
