#pragma once
// How the end of a Linux child becomes the Windows exit code that
// GetExitCodeProcess reports. This is the one place where signals are mapped.
//
// - The child called exit(n): n (0..255).
// - The child was ended by a signal s: 128 + s, as shells report it (137 for
//   SIGKILL, 143 for SIGTERM), with one exception:
// - It was ended by SIGKILL after TerminateProcess asked for an exit code: that
//   code. Linux cannot give a killed process an exit code, so the handle
//   records the code and reports it in place of the signal.

#include <cstdint>
#include <optional>

namespace platform::process {

// siCode and siStatus are the si_code and si_status of the siginfo_t that
// waitid filled for an ended child (CLD_EXITED, CLD_KILLED or CLD_DUMPED).
std::uint32_t exitCodeOfEndedChild(int siCode, int siStatus, std::optional<std::uint32_t> terminationCode);

}  // namespace platform::process
