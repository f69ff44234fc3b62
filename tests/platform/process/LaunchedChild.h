#pragma once
// Small helpers of the process tests: launching with the fewest words, and
// the exit code of a child once it has ended.

#include "platform/process/ProcessLauncher.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

std::u16string wide(const std::string& text);

// Launches program with argv (argv[0] = the program); fails the test on error.
platform::process::CreatedProcess launchOrFail(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments = {},
                                               bool suspended = false);

// Waits for the end and answers the exit code; fails the test on error.
std::uint32_t exitCodeAfterEnd(const platform::process::ProcessHandle& process);

// A copy of a program under a name of our own, so that no other process on
// the machine has its image name.
std::filesystem::path copyProgram(const std::filesystem::path& program, const std::filesystem::path& copy);

// True when /proc still shows the id (running, or ended and not reaped); waits
// up to 30 s for it to go when asked to.
bool processIdInUse(std::uint32_t processId, bool waitUntilGone = false);

}  // namespace qvtest
