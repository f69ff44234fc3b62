/*
 * Turns the si_code and si_status of an ended child into the Windows exit code, in one function.
 */
#include "platform/process/ExitStatus.h"

#include <csignal>
#include <sys/wait.h>

namespace platform::process {

namespace {

constexpr std::uint32_t kSignalExitCodeBase = 128;

}  // namespace

std::uint32_t exitCodeOfEndedChild(int siCode, int siStatus, std::optional<std::uint32_t> terminationCode)
{
    if (siCode == CLD_EXITED) {
        // Masked to the low 8 bits, so the code is always 0..255.
        return static_cast<std::uint32_t>(siStatus) & 0xFF;
    }
    if (siStatus == SIGKILL && terminationCode.has_value()) {
        return *terminationCode;
    }
    // Any other end, including SIGKILL with no recorded code, gives 128 plus the signal: SIGTERM
    // (15) gives 143.
    return kSignalExitCodeBase + static_cast<std::uint32_t>(siStatus);
}

}  // namespace platform::process
